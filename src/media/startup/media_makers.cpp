/*
 * Binds each start-up maker to the analysis code's function.
 */
#include "media/startup/media_makers.h"

#include "media/analysis/scene_files.h"
#include "media/covers.h"

namespace tv {

MediaMakers real_media_makers() {
  MediaMakers m;
  m.video_cover_path = video_cover_path;
  // Writes to the path `video_cover_path` gives, the same one start-up checks for an existing
  // cover.
  m.extract_video_cover = [](const std::filesystem::path& video) {
    return extract_video_cover(video, video_cover_path(video));
  };
  m.scene_thumb_path = scene_thumb_path;
  m.extract_scene_thumb = extract_scene_thumb;
  m.round_scene_report = round_scene_report;
  return m;
}

}  // namespace tv
