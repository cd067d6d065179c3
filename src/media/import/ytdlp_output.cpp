/*
 * Builds the yt-dlp command line and interprets what the tool prints. The arguments and the parser
 * depend on each other: the progress template prints the marker that parse_progress_line searches
 * for, followed by the two counts in the order it reads them. ProgressAccount adds those counts up
 * across the files of a run, so its lines must be fed in the order they were printed. On failure,
 * map_ytdlp_failure picks one line from the error text and matches it against known phrases.
 */
#include "media/import/ytdlp_output.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "base/unicode.h"

namespace tv {

namespace {

std::optional<std::uint64_t> parse_u64(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // UINT64_MAX has 20 digits, so a longer text is rejected at once, leading zeros included.
  if (s.empty() || s.size() > 20) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, because v * 10 + digit fits exactly when v is at most
    // (UINT64_MAX - digit) / 10; afterwards a wrapped value could look valid.
    if (v > (UINT64_MAX - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

std::vector<std::string_view> split_blanks(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    std::size_t j = i;
    while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

bool contains(std::string_view hay, std::string_view needle) {
  return hay.find(needle) != std::string_view::npos;
}

bool starts_new_file(std::string_view line) {
  return contains(line, "[download] Destination:") || contains(line, "has already been downloaded");
}

}  // namespace

std::optional<ProgressLine> parse_progress_line(std::string_view line) {
  // The marker may stand anywhere in the line, and whatever precedes it is ignored.
  const auto at = line.find(kYtdlpProgressMarker);
  if (at == std::string_view::npos) return std::nullopt;
  const auto tokens = split_blanks(line.substr(at + kYtdlpProgressMarker.size()));
  if (tokens.size() < 2) return std::nullopt;
  auto done = parse_u64(tokens[0]);
  if (!done) return std::nullopt;
  // A second token that is not a number, such as "NA", only leaves the total empty; the downloaded
  // count is still of use.
  return ProgressLine{*done, parse_u64(tokens[1])};
}

// Suppose a video reported 100 of 100 bytes, shown as 0.99, and a "Destination" line follows. The
// base becomes 100, and audio at 0 of 50 gives 100 / 150, which is lower with nothing fetched, so
// no report is made. Audio at 25 of 50 then gives 125 / 150, about 0.83, and is reported.
std::optional<ProgressReport> ProgressAccount::feed(std::string_view line) {
  if (starts_new_file(line)) {
    // Directly following announcements describe the same switch.
    if (!after_new_file_) {
      // The larger count closes the file: its total if the last progress line stopped short, or
      // the bytes seen if no total was known. Adding the same amount to both bases makes the file
      // count as complete.
      const std::uint64_t finished = std::max(cur_done_, cur_total_);
      base_done_ += finished;
      base_total_ += finished;
      cur_done_ = cur_total_ = 0;
    }
    after_new_file_ = true;
    return std::nullopt;
  }
  // Any other line ends the group of announcements, so the next one closes the current file again.
  after_new_file_ = false;
  auto parsed = parse_progress_line(line);
  if (!parsed) return std::nullopt;
  // A line without a total keeps the last one known for this file.
  if (parsed->total) cur_total_ = *parsed->total;
  cur_done_ = parsed->downloaded;
  // Sums saturate: a 20-digit count from a confused tool must not wrap.
  auto add = [](std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; };
  // The total may be an estimate below what has already arrived; taking the larger keeps the
  // current file's share from exceeding the whole.
  const std::uint64_t denominator = add(std::max(cur_total_, cur_done_), base_total_);
  // Nothing is known yet, and the division below would be 0 / 0.
  if (denominator == 0) return std::nullopt;
  const std::uint64_t overall = add(cur_done_, base_done_);
  const double fraction =
      std::min(static_cast<double>(overall) / static_cast<double>(denominator), 0.99);
  // Holds back only a file that has no bytes yet and would not raise the fraction. Once bytes
  // arrive, a report is made even if its fraction is below the highest so far.
  if (!(fraction > highest_) && cur_done_ == 0) return std::nullopt;
  highest_ = std::max(highest_, fraction);
  return ProgressReport{fraction, overall, denominator};
}

std::optional<std::string> read_cookies_browser() {
  const char* raw = std::getenv("YTDLP_COOKIES_BROWSER");
  if (!raw) return std::nullopt;
  std::string_view value(raw);
  if (!base::text::is_valid_utf8(value)) return std::nullopt;
  std::string trimmed(base::text::trim(value));
  std::string lower = trimmed;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The lower-case copy serves only this comparison; the returned value keeps its case, since a
  // profile name or path may follow the browser's name.
  if (trimmed.empty() || lower == "none") return std::nullopt;
  return trimmed;
}

std::string section_bound_text(std::optional<double> secs) {
  if (!secs || std::isinf(*secs)) return "inf";
  std::string text = fmt::format("{}", *secs);
  if (text.find_first_of("eE") != std::string::npos) {
    // Plain digits instead of an exponent; trailing zeros dropped.
    text = fmt::format("{:.6f}", *secs);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text;
}

std::vector<std::string> ytdlp_download_args(std::string_view link,
                                             std::string_view output_template,
                                             const std::optional<std::string>& cookies,
                                             const std::optional<DownloadSection>& section,
                                             const std::optional<std::string>& ffmpeg_location) {
  std::vector<std::string> args;
  if (ffmpeg_location) args.insert(args.end(), {"--ffmpeg-location", *ffmpeg_location});
  // The first format choice already suits an mp4 container; the later ones accept other codecs and
  // a single combined file. "--newline" puts each progress update on its own line. The second
  // template field falls back to the estimated size when the exact one is missing.
  args.insert(args.end(),
              {"-f", "bestvideo[ext=mp4]+bestaudio[ext=m4a]/bestvideo*+bestaudio/best",
               "--no-playlist", "--newline", "--continue", "--remux-video", "mp4",
               "--extractor-args", "youtube:player_client=tv_simply,mweb,default",
               "--live-from-start", "--progress-template",
               "download:TESSARVOLDE-PROG %(progress.downloaded_bytes)s "
               "%(progress.total_bytes,progress.total_bytes_estimate)s"});
  if (cookies) args.insert(args.end(), {"--cookies-from-browser", *cookies});
  if (section) {
    args.push_back("--download-sections");
    // 90 to 120.5 becomes "*90-120.5", and an open end "*90-inf"; the star marks a time range
    // rather than a chapter name.
    args.push_back("*" + section_bound_text(section->start_secs) + "-" +
                   section_bound_text(section->end_secs));
    // Lets the cuts fall on the requested times instead of nearby keyframes, at the cost of
    // re-encoding.
    args.push_back("--force-keyframes-at-cuts");
  }
  args.insert(args.end(), {"-o", std::string(output_template), "--", std::string(link)});
  return args;
}

std::optional<std::string> last_error_line(std::string_view text) {
  std::optional<std::string> found;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Later matches overwrite earlier ones, and a warning counts as much as an error, so a warning
    // printed last hides an error before it.
    if (contains(line, "ERROR") || contains(line, "WARNING")) found = std::string(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return found;
}

std::string map_ytdlp_failure(std::string_view link, std::string_view error_text) {
  std::string detail;
  if (auto line = last_error_line(error_text)) {
    // Tool output is not always UTF-8; the message must stay text.
    const std::string text = base::text::lossy_utf8(*line);
    // The cut to 400 characters comes before the phrase tests, so they see the same text that the
    // general message would quote.
    detail = std::string(base::text::take_chars(base::text::trim(text), 400));
  }
  if (contains(detail, "Sign in to confirm") || contains(detail, "not a bot")) {
    return "YouTube detected too many downloads from this computer. Please wait and retry in a "
           "few hours.";
  }
  if (contains(detail, "Operation not permitted") && contains(detail, "Cookies")) {
    return "The system blocked access to browser cookies. Unset YTDLP_COOKIES_BROWSER or let "
           "this app read the browser's profile.";
  }
  if (contains(detail, "Private video") || contains(detail, "members-only")) {
    return "This video is private or members-only — can't download it.";
  }
  if (contains(detail, "This video is unavailable") || contains(detail, "Video unavailable")) {
    return "This video is unavailable (deleted, region-locked, or age-restricted).";
  }
  // With no error or warning line the detail is empty, none of the phrases above match, and the
  // message ends without parentheses.
  return fmt::format(
      "Couldn't download {}. Check the link is a public YouTube / X / direct video URL.{}", link,
      detail.empty() ? std::string() : fmt::format(" ({})", detail));
}

}  // namespace tv
