#pragma once
// The cut phase: the clip's kept spans cut from the source, cropped to the
// output's shape (following faces scene by scene), scaled to the output size
// at 30 fps, the volume applied and the outro's black and silence appended,
// into base.mp4.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/error.h"
#include "render/formats.h"
#include "render/render_job.h"
#include "render/segments.h"

namespace tv::render {

base::Status cut_phase(const RenderJob& job, const std::filesystem::path& base_path,
                       const std::vector<KeptSegment>& kept, const std::atomic<bool>& cancel,
                       std::int64_t outro_ms, FrameSize out);

}  // namespace tv::render
