#pragma once
// The cover, thumbnail and rounding functions that the start-up repairs call.
// The analysis code owns them; start-up receives them here so that a test
// can stand in for ffmpeg where its fixtures are no real videos. A missing
// maker makes the repair leave that kind of item alone.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

#include "base/error.h"
#include "media/scene_report.h"

namespace tv {

struct MediaMakers {
  // `<stem>-cover.webp` beside the video.
  std::function<std::filesystem::path(const std::filesystem::path& video)> video_cover_path;
  std::function<base::Status(const std::filesystem::path& video)> extract_video_cover;
  // `scene_<index>.webp` in the `thumbs` folder of the video's metadata.
  std::function<std::filesystem::path(const std::filesystem::path& video, std::size_t index)>
      scene_thumb_path;
  std::function<base::Status(const std::filesystem::path& video,
                             const std::filesystem::path& thumb, double at_secs)>
      extract_scene_thumb;
  // Durations, starts and faces rounded to 6 decimals, schema version 2.
  std::function<SceneReport(const SceneReport&)> round_scene_report;
};

// The analysis code's own makers.
MediaMakers real_media_makers();

}  // namespace tv
