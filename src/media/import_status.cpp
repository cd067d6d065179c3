#include "media/import_status.h"

namespace tv {

ImportStatus read_import_status(const std::filesystem::path& path_in_folder) {
  if (auto info = read_video_info(path_in_folder)) return info->import_status;
  return ImportStatus{};
}

}  // namespace tv
