#pragma once
// A pasted link turned into a new video folder: the title from yt-dlp, the
// folder and its info.json, the download, and every step told to the import
// task as ImportEvents. A failed download takes its folder with it.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "base/sender.h"
#include "media/import/import_events.h"
#include "media/import/ytdlp_download.h"
#include "media/library/video_info.h"

namespace tv {

inline constexpr std::string_view kDownloadingTitle = "Downloading video";

// Sends Title, Created, the download's reports, then Finished or Failed.
// Runs to the end of the download; call it on the blocking pool.
void run_link_import(std::string_view link, const std::optional<DownloadSection>& section,
                     base::Sender<ImportEvent> events, const DownloadTiming& timing = {});

// Removes the folder of a video being imported and tombstones its name. Only
// a UUID-named folder directly inside the current library is ever removed:
// anything else (a link text, a path elsewhere) is refused.
base::Status discard_import_folder(const std::filesystem::path& video);

}  // namespace tv
