#pragma once
// Fetching the video behind a link into a path the caller chose: the
// backend's extraction service first (YouTube links without a section), then
// yt-dlp. A successful download has its cover, its file facts and its
// downloading stage done. Raising `cancel` kills the yt-dlp child and ends
// the download with an error.

#include <atomic>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "base/sender.h"
#include "media/import/import_events.h"
#include "media/import/ytdlp_download.h"
#include "media/library/video_info.h"

namespace tv {

base::Status download_video_with_fallback(const std::filesystem::path& video,
                                          std::string_view link,
                                          const std::optional<DownloadSection>& section,
                                          DownloadReporter& reporter,
                                          const DownloadTiming& timing = {},
                                          const std::atomic<bool>* cancel = nullptr);

// A download restarted at launch: the section comes from info.json (none:
// the whole video), and a live broadcast is captured without asking.
base::Status resume_pending_download(const std::filesystem::path& video, std::string_view link,
                                     base::Sender<DownloadProgress> progress,
                                     const DownloadTiming& timing = {},
                                     const std::atomic<bool>* cancel = nullptr);

}  // namespace tv
