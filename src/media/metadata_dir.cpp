#include "media/metadata_dir.h"

namespace tv {

std::filesystem::path metadata_dir_path(const std::filesystem::path& video) {
  // Only a path with no parent at all falls back; a bare file name has the
  // current folder as its parent.
  if (video.empty() || !video.has_relative_path()) return "/tmp/tessarvolde-metadata";
  return video.parent_path() / "metadata";
}

}  // namespace tv
