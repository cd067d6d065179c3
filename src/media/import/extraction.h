#pragma once
// The first way to fetch a YouTube link: the backend's extraction service
// names direct URLs of the best video-only and audio-only streams; each stream
// is fetched by curl in up to four byte ranges at once, the ranges joined and
// the two streams muxed by ffmpeg. Every failure here only sends the download
// on to yt-dlp.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "media/import/import_events.h"

namespace tv {

struct YtExtract {
  std::string video_url;
  std::optional<std::uint64_t> video_bytes;
  std::string audio_url;
  std::optional<std::uint64_t> audio_bytes;
};
void read_json(const base::json::Obj& o, YtExtract& e);

// The main or short-link domain of the video site followed by "/", anywhere
// in the ASCII-lower-cased link.
bool is_youtube_link(std::string_view link);

// Inclusive byte ranges of a stream of `size` bytes: four chunks of
// ceil(size / 4), fewer for small streams; none for size 0.
std::vector<std::pair<std::uint64_t, std::uint64_t>> stream_chunks(std::uint64_t size);

// "<target name>.part<i>" beside the target.
std::filesystem::path chunk_file(const std::filesystem::path& target, std::size_t index);

// Writes `target` from the chunk files in order, then deletes them.
base::Status concat_part_files(const std::vector<std::filesystem::path>& parts,
                               const std::filesystem::path& target);

// The service's reply once the video file exists and the stream files are
// gone.
base::Result<YtExtract> download_via_extraction(const std::filesystem::path& video,
                                     const std::filesystem::path& folder, std::string_view stem,
                                     std::string_view link, DownloadReporter& reporter,
                                     std::chrono::milliseconds poll = std::chrono::milliseconds(200),
                                     const std::atomic<bool>* cancel = nullptr);

// The sizes the finished-size report carries: both known gives their sum.
std::optional<std::uint64_t> extract_total_bytes(const YtExtract& e);

}  // namespace tv
