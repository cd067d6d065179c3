#pragma once

#include <filesystem>

#include "media/library/video_info.h"

namespace tv {

// The import stages of the video whose folder holds `path_in_folder`; without
// a readable record, `downloading` done and the rest pending. Never fails.
ImportStatus read_import_status(const std::filesystem::path& path_in_folder);

}  // namespace tv
