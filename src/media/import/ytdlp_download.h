#pragma once
// Downloading a link with yt-dlp: progress from its output, a heartbeat from
// the partial files while it prints none, a live capture's watcher, one retry
// without browser cookies when the system refuses them, and its failures as
// short messages.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "media/import/import_events.h"
#include "media/library/video_info.h"

namespace tv {

// Timing of the waits inside a download, injectable so that tests need not
// wait for real minutes.
struct DownloadTiming {
  std::chrono::milliseconds heartbeat{1000};
  std::chrono::milliseconds live_poll{2000};
  double seconds_per_minute = 60.0;
  std::chrono::milliseconds extraction_poll{200};
};

// Bytes in "<stem>…part" entries of the folder (links not followed).
std::uint64_t sum_partial_bytes(const std::filesystem::path& folder, std::string_view stem);

// Success once the video file exists and complete_download has run, or the
// outcome of rebuilding a live capture from partial files.
base::Status download_via_ytdlp(std::string_view link,
                                const std::optional<DownloadSection>& section,
                                const std::filesystem::path& video,
                                const std::filesystem::path& folder, std::string_view stem,
                                DownloadReporter& reporter, const DownloadTiming& timing = {},
                                const std::atomic<bool>* cancel = nullptr);

}  // namespace tv
