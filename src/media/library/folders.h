#pragma once
// The video and clip folder trees of the current workspace. Everyone who reads
// or writes a video's or a clip's files gets the folder here. Each call
// resolves the current workspace again and creates the folder it answers.
// Signed out, every builder fails with "no current workspace (signed out)":
// nothing is ever written to a shared fallback folder.

#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace tv {

// <workspace>/original-videos
base::Result<std::filesystem::path> original_videos_dir();
// <workspace>/clips
base::Result<std::filesystem::path> clips_dir();
// <workspace>/clips/<video uuid>
base::Result<std::filesystem::path> video_clips_dir(std::string_view video_uuid);
// <workspace>/clips/<video uuid>/<clip uuid>. Ids must be single normal path
// components ("invalid id: {id}" otherwise).
base::Result<std::filesystem::path> clip_dir(std::string_view video_uuid,
                                             std::string_view clip_uuid);
// The same folder without creating it or anything above it, for writers
// that must not bring back a clip deleted meanwhile.
base::Result<std::filesystem::path> clip_dir_path(std::string_view video_uuid,
                                                  std::string_view clip_uuid);
// <workspace>/images: still pictures with their "-small.webp" thumbnails and
// ".json" sidecars.
base::Result<std::filesystem::path> images_dir();
// <workspace>/audios: audio files with their ".json" sidecars.
base::Result<std::filesystem::path> audios_dir();

}  // namespace tv
