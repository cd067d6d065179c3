#pragma once
// Reading what yt-dlp says: the arguments of a download run, its progress
// lines (the template makes it print "TESSARVOLDE-PROG <done> <total>"), and
// its failures turned into short messages for the user.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/library/video_info.h"

namespace tv {

inline constexpr std::string_view kYtdlpProgressMarker = "TESSARVOLDE-PROG";

struct ProgressLine {
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
};

// The downloaded bytes and optional total of a marker line; nothing for any
// other line (fewer than two tokens, a first token that is not a number).
std::optional<ProgressLine> parse_progress_line(std::string_view line);

struct ProgressReport {
  double fraction = 0.0;
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
};

// Byte accounting over one run's output: a run may fetch several files in a
// row (video then audio), each announced by a "Destination" line, and the
// fraction covers them all, never above 0.99.
class ProgressAccount {
 public:
  // The report a line calls for, if any.
  std::optional<ProgressReport> feed(std::string_view line);

 private:
  std::uint64_t base_done_ = 0;
  std::uint64_t base_total_ = 0;
  std::uint64_t cur_done_ = 0;
  std::uint64_t cur_total_ = 0;
  double highest_ = 0.0;
  bool after_new_file_ = false;
};

// The browser of YTDLP_COOKIES_BROWSER, trimmed; nothing when unset, not
// UTF-8, blank or "none" in any case.
std::optional<std::string> read_cookies_browser();

// A section bound as the shortest decimal that reads back the same, with no
// exponent and no ".0" (90, 90.5); an open end is "inf".
std::string section_bound_text(std::optional<double> secs);

// Everything after the program name of a download run. The link comes last,
// after "--", so a link starting with "-" is never read as an option.
std::vector<std::string> ytdlp_download_args(std::string_view link,
                                             std::string_view output_template,
                                             const std::optional<std::string>& cookies,
                                             const std::optional<DownloadSection>& section,
                                             const std::optional<std::string>& ffmpeg_location);

// The last line holding "ERROR" or "WARNING" (case-sensitive).
std::optional<std::string> last_error_line(std::string_view text);

// The message that ends a failed yt-dlp download.
std::string map_ytdlp_failure(std::string_view link, std::string_view error_text);

}  // namespace tv
