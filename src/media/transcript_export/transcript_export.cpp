/*
 * Gathers an export's header from the video's record and supplies the time, speaker and file name
 * rules that the formats share. Paragraphs are left for the caller to fill in. The functions keep
 * no state between calls.
 */
#include "media/transcript_export/transcript_export.h"

#include <fmt/format.h>

#include "base/clock.h"
#include "base/unicode.h"

namespace tv {
namespace {

struct Hms {
  std::int64_t hours, minutes, seconds, millis;
};

// Example: 3723004 ms is 3723 whole seconds, giving 1 h, 2 min, 3 s and 4 ms.
Hms split_ms(std::int64_t ms) {
  if (ms < 1) ms = 0;
  const std::int64_t secs = ms / 1000;
  return {secs / 3600, secs % 3600 / 60, secs % 60, ms % 1000};
}

}  // namespace

TranscriptExport transcript_export_header(const std::filesystem::path& video,
                                          const std::optional<VideoInfo>& info) {
  TranscriptExport e;
  std::optional<std::string> title;
  if (info && info->title && !base::text::trim(*info->title).empty()) title = info->title;
  if (info) {
    e.imported_at_unix = info->imported_at_unix;
    e.heading = title.value_or(info->original_filename);
    e.source_file = info->original_filename;
    e.source_url = info->source_url;
  }
  const std::string video_stem = base::text::lossy_utf8(video.stem().native());
  // The stem falls back from title to the video's own file name, then to the default "transcript";
  // the heading falls back to the original file name instead.
  if (title)
    e.file_stem = *title;
  else if (!base::text::trim(video_stem).empty())
    e.file_stem = video_stem;
  return e;
}

std::string export_imported_date(std::uint64_t unix_secs) {
  // Example: 1000000000 is day 11574 with 6400 seconds left, printed as 2001-09-09 01:46.
  const std::uint64_t rest = unix_secs % 86400;
  const base::CivilDate d = base::civil_from_days(static_cast<std::int64_t>(unix_secs / 86400));
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", d.year, d.month, d.day, rest / 3600,
                     rest % 3600 / 60);
}

std::string subrip_time(std::int64_t ms) {
  const Hms t = split_ms(ms);
  return fmt::format("{:02}:{:02}:{:02},{:03}", t.hours, t.minutes, t.seconds, t.millis);
}

std::string webvtt_time(std::int64_t ms) {
  const Hms t = split_ms(ms);
  return fmt::format("{:02}:{:02}:{:02}.{:03}", t.hours, t.minutes, t.seconds, t.millis);
}

std::string markdown_time(std::int64_t ms) {
  const Hms t = split_ms(ms);
  if (t.hours > 0) return fmt::format("{}:{:02}:{:02}", t.hours, t.minutes, t.seconds);
  return fmt::format("{}:{:02}", t.minutes, t.seconds);
}

std::vector<bool> speaker_changes(const std::vector<ExportParagraph>& paragraphs) {
  std::vector<bool> changes;
  changes.reserve(paragraphs.size());
  // Points at the preceding paragraph's speaker, null before the first. Speakers Ann, Ann, none,
  // Ann give true, false, false, true.
  const std::optional<std::string>* previous = nullptr;
  for (const auto& p : paragraphs) {
    changes.push_back(p.speaker && (!previous || !*previous || **previous != *p.speaker));
    previous = &p.speaker;
  }
  return changes;
}

std::string sanitize_file_stem(std::string_view stem) {
  // Working on decoded characters gives one "_" for a multi-byte symbol, not one per byte.
  std::u32string out = base::text::decode(stem);
  for (char32_t& c : out)
    if (!(base::text::is_alphanumeric(c) || c == U' ' || c == U'-' || c == U'_')) c = U'_';
  return base::text::encode(out);
}

}  // namespace tv
