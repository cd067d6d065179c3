/*
 * Merges a clip's edited subtitles with transcript words when its time window changes. The saved
 * lines are first filtered to the window; transcript words before and after what survives are then
 * grouped into new lines around it. If nothing survives, all lines are built from the transcript.
 */
#include "clips/trim_resync.h"

#include <limits>

#include "clips/subtitle_lines.h"

namespace tv {
namespace {

// Stored times are unsigned; compared with the signed window as signed
// values (a time beyond the signed range is never inside a window).
std::int64_t as_signed(std::uint64_t ms) {
  // A plain cast of a value above the signed maximum would come out negative and seem to lie
  // before the window, so it is clamped to the maximum instead.
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return ms > kMax ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(ms);
}

void append(std::vector<SubtitleLine>& to, std::vector<SubtitleLine> lines) {
  to.insert(to.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
}

}  // namespace

std::vector<SubtitleLine> keep_lines_in_window(const std::vector<SubtitleLine>& lines,
                                               std::int64_t start_ms, std::int64_t end_ms) {
  std::vector<SubtitleLine> kept;
  for (const auto& line : lines) {
    // Both window edges are inclusive. For 1000 to 5000, a word at 4800-5000 stays and one at
    // 900-1200 goes.
    SubtitleLine inside;
    for (const auto& w : line.words)
      if (as_signed(w.start_ms) >= start_ms && as_signed(w.end_ms) <= end_ms)
        inside.words.push_back(w);
    if (!inside.words.empty()) kept.push_back(std::move(inside));
  }
  return kept;
}

base::Result<SubtitlesFile> resync_subtitles_after_trim(const std::filesystem::path& video,
                                                        std::string_view video_uuid,
                                                        std::string_view clip_uuid,
                                                        std::int64_t start_ms,
                                                        std::int64_t end_ms) {
  auto transcript = build_subtitles_from_transcript(video, start_ms, end_ms);
  if (!transcript) return transcript.error();

  SubtitlesFile out{1, {}};
  // A failed read counts as having no saved lines, which leads to a full rebuild.
  const auto current = read_subtitles_file(video_uuid, clip_uuid, std::nullopt);
  auto kept = current ? keep_lines_in_window(current->lines, start_ms, end_ms)
                      : std::vector<SubtitleLine>{};
  if (kept.empty()) {
    out.lines = group_words_into_lines(*transcript);
  } else {
    // Taking front and back is valid because keep_lines_in_window never returns a line without
    // words.
    const std::int64_t first = as_signed(kept.front().words.front().start_ms);
    const std::int64_t last = as_signed(kept.back().words.back().end_ms);
    // Words starting between the first and the last kept word never come
    // back: the user may have deleted them.
    std::vector<TimedWord> head, tail;
    for (const auto& w : *transcript) {
      // With kept words spanning 3000 to 6000, a transcript word starting at 2500 goes to the
      // head, one at 6000 to the tail, and one at 4000 is skipped.
      if (w.start_ms < first) head.push_back(w);
      else if (w.start_ms >= last) tail.push_back(w);
    }
    // Head and tail are grouped separately so that new words never join an edited line.
    append(out.lines, group_words_into_lines(head));
    append(out.lines, std::move(kept));
    append(out.lines, group_words_into_lines(tail));
  }
  TV_TRY(write_subtitles_file(video_uuid, clip_uuid, std::nullopt, out));
  return out;
}

}  // namespace tv
