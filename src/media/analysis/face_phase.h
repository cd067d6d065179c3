#pragma once
// The face phase of the scene analysis: one frame per scene (the one an
// ffmpeg run seeking to the scene's start gives), gray at full size, the most
// confident frontal face in it, the scene's thumbnail when it has none yet,
// and a checkpoint of the report every 25 scenes.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "base/error.h"
#include "media/scene_report.h"

namespace tv {

using ProgressFn = std::function<void(double fraction)>;

struct SceneFaces {
  std::vector<std::optional<Face>> faces;  // one per scene, in scene order
  std::pair<std::uint32_t, std::uint32_t> source_size;
};

// Where each scene's frame comes from: decoded in this process from one open
// of the file per worker, or an ffmpeg run per scene. Files this process does
// not decode as the tool does, and scenes it could not decode, always go to
// the tool; the runs alone are the benchmark's baseline.
enum class SceneFrameSource { Decoded, ToolRuns };

// Progress is (scenes done) / (scene count) after every scene, then 1.0.
// Errors: the model lookup's and the probe's, "cancelled" (checked before
// each scene). A scene whose frame cannot be had only loses its face.
base::Result<SceneFaces> detect_faces_in_scenes(const std::filesystem::path& video,
                                                const std::vector<Scene>& scenes,
                                                const std::atomic<bool>& cancel,
                                                const ProgressFn& progress,
                                                SceneFrameSource source = SceneFrameSource::Decoded);

// One scene's gray frame (width x height bytes) at `secs`, and, when `thumb`
// is given, the scene's thumbnail from the same decode. Errors: "could not
// launch ffmpeg", "ffmpeg frame extract exited non-zero", "frame extract
// returned {n} bytes, expected {m}". `thumb_made` tells whether the
// thumbnail was put in place.
base::Result<std::string> extract_gray_frame(const std::filesystem::path& video, double secs,
                                             std::uint32_t width, std::uint32_t height,
                                             const std::filesystem::path* thumb = nullptr,
                                             bool* thumb_made = nullptr);

}  // namespace tv
