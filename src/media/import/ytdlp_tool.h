#pragma once
// Finding yt-dlp. The shell's start-up owns fetching the tool into the
// dependencies folder; until then the download code asks only for a tool that
// is already on this machine.

#include <filesystem>

#include "base/error.h"

namespace tv {

// The yt-dlp to run (TESSARVOLDE_YT_DLP, beside the program, the dependencies
// folder, the search path); error "yt-dlp not found" when none exists.
base::Result<std::filesystem::path> ensure_yt_dlp();

}  // namespace tv
