#pragma once
// Writing a video's scene report (metadata/scenes.json) and its scene
// thumbnails (metadata/thumbs/scene_{i}.webp). Every write of the report is a
// whole, atomic replacement under the file's lock, so the partial save, the
// face phase's checkpoints and the final report never tear one another.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <vector>

#include "base/error.h"
#include "media/scene_report.h"

namespace tv {

// metadata/thumbs/scene_{index}.webp (indexes not padded).
std::filesystem::path scene_thumb_path(const std::filesystem::path& video, std::size_t index);

// A copy with every number rounded to six decimals (half away from zero;
// face fields through f64) and the current schema version.
SceneReport round_scene_report(const SceneReport& report);

// Rounds and stores the report, creating the metadata folder. A job passes
// its cancel flag: it is read under the file's lock, so once a re-import has
// raised it and removed the report (`remove_scene_files`), nothing the job
// found about the old file lands. Errors: "mkdir {dir}", "write sidecar
// {path}" with their causes, "cancelled".
base::Status write_scene_report(const std::filesystem::path& video, const SceneReport& report,
                                const std::atomic<bool>* cancel = nullptr);

// Stores the detected scenes (faces not known yet) with the probed frame
// size, then marks the scenes stage done. A stored report that already holds
// faces (the face phase got there first) is left as it is.
// Errors: "probe for partial-save dims: ...", or the write's.
base::Status save_scenes_partial(const std::filesystem::path& video,
                                 const std::vector<Scene>& scenes, double duration,
                                 const std::atomic<bool>* cancel = nullptr);

// Removes the report (and with `whole_folder` the whole metadata folder)
// under the report's lock; failures pass silently.
void remove_scene_files(const std::filesystem::path& video, bool whole_folder);

// The frame at `secs` (clamped to 0), 360 px high, as WebP into `thumb`.
// Errors: "mkdir {dir}", "could not launch ffmpeg", "ffmpeg thumbnail extract
// failed".
base::Status extract_scene_thumb(const std::filesystem::path& video,
                                 const std::filesystem::path& thumb, double secs);

}  // namespace tv
