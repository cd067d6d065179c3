#pragma once
// What the subtitles step shows of a clip's subtitles: the lines inside the
// clip's window, the word counts of its hint, the language files beside the
// untranslated one, and the re-wrap by characters per line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clips/clip_params.h"
#include "clips/clip_record.h"
#include "clips/subtitles_file.h"
#include "ui/editor/subtitles/subtitle_edit_saver.h"

namespace tv {

// The kept range: the parameters' bounds where set, else the clip's own.
struct ClipWindow {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};
ClipWindow clip_window(const Clip& clip, const ClipParameters& params);

// A line with words that overlaps the window (hidden words count for its extent).
bool is_cue(const SubtitleLine& line, ClipWindow window);
// Indices into `lines` of the cues, in file order.
std::vector<std::size_t> cue_indices(const SubtitlesFile& file, ClipWindow window);

struct CueWordCounts {
  std::size_t visible = 0;
  std::size_t total = 0;
};
CueWordCounts count_cue_words(const SubtitlesFile& file, ClipWindow window);

// The codes of the "subtitles-<code>.json" files in the clip folder (UTF-8,
// not empty), in byte order; empty when the folder cannot be listed.
std::vector<std::string> list_subtitle_languages(std::string_view video_uuid,
                                                 std::string_view clip_uuid);
// "Original", or the code's English name and the code in parentheses.
std::string language_label(const LanguageCode& code);

// An optional "+" then decimal digits only; nothing for anything else or an
// overflow.
std::optional<std::uint64_t> parse_unsigned_text(std::string_view text);

// Whether a word ends with a comma, closing quotes and brackets aside.
bool ends_with_comma(std::string_view word);
// The visible words' indices at which a new line starts, for lines of at most
// `chars_per_line` characters that break after sentences and, when a line
// overflows, after its last inner comma.
std::vector<std::size_t> rewrap_break_points(const std::vector<std::string>& visible_words,
                                             std::size_t chars_per_line);
// The whole file regrouped at those break points; hidden words stay in the
// line of the visible word before them. Fewer than two visible words: the
// file as it is.
SubtitlesFile rewrap_by_chars(const SubtitlesFile& file, std::size_t chars_per_line);

// The first word (line order, then word order) with start <= ms < end.
struct WordAt {
  std::size_t line = 0;
  std::size_t word = 0;
};
std::optional<WordAt> word_at(const SubtitlesFile& file, std::int64_t ms);

}  // namespace tv
