/*
 * Selects the subtitle lines that overlap a clip's window, counts their words, and regroups a
 * whole file into lines of limited length. Window tests treat ranges as half-open and compare
 * signed milliseconds, so stored unsigned times pass through one clamping conversion first. The
 * re-wrap works in two stages: break points are computed over the visible words alone, then the
 * file is walked again with hidden words included, and both stages must count visible words in the
 * same order. The rest turns folder names, language codes and typed numbers into values for the
 * step.
 */
#include "ui/editor/subtitles/subtitle_cues.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>
#include <unordered_set>

#include "base/unicode.h"
#include "clips/subtitle_lines.h"
#include "clips/subtitle_passes/translate.h"
#include "media/library/folders.h"
#include "ui/editor/editor_state.h"

namespace tv {

namespace {

// Clamps instead of casting directly: a value above the signed maximum would otherwise turn
// negative and sort before the window.
std::int64_t ms(std::uint64_t v) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::int64_t>::max()));
}

}  // namespace

ClipWindow clip_window(const Clip& clip, const ClipParameters& params) {
  return {window_start_ms(params, clip), window_end_ms(params, clip)};
}

// Takes the extent from the first word's start to the last word's end, so it relies on words being
// in time order. Touching an edge is not overlapping: for a window of 1000 to 2000, a line ending
// at 1000 is out and one starting at 1999 is in.
bool is_cue(const SubtitleLine& line, ClipWindow window) {
  if (line.words.empty()) return false;
  return ms(line.words.back().end_ms) > window.start_ms &&
         ms(line.words.front().start_ms) < window.end_ms;
}

std::vector<std::size_t> cue_indices(const SubtitlesFile& file, ClipWindow window) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < file.lines.size(); ++i)
    if (is_cue(file.lines[i], window)) out.push_back(i);
  return out;
}

CueWordCounts count_cue_words(const SubtitlesFile& file, ClipWindow window) {
  CueWordCounts counts;
  // A line that only partly overlaps the window counts with all its words, including those outside
  // it.
  for (std::size_t i : cue_indices(file, window)) {
    for (const auto& w : file.lines[i].words) {
      ++counts.total;
      if (!w.hidden) ++counts.visible;
    }
  }
  return counts;
}

std::vector<std::string> list_subtitle_languages(std::string_view video_uuid,
                                                 std::string_view clip_uuid) {
  std::vector<std::string> codes;
  const auto dir = clip_dir_path(video_uuid, clip_uuid);
  if (!dir.ok()) return codes;
  std::error_code ec;
  // The error_code overloads do not throw; a failure while opening or advancing ends the loop and
  // keeps the codes found so far.
  for (std::filesystem::directory_iterator it(dir.value(), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    constexpr std::string_view kPrefix = "subtitles-";
    constexpr std::string_view kSuffix = ".json";
    // An empty code would stand for the original in the Language picker.
    if (!base::text::is_valid_utf8(name) || name.size() <= kPrefix.size() + kSuffix.size() ||
        !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
      continue;
    // "subtitles-fr.json" has 17 characters; less 10 for the prefix and 5 for the suffix, 2
    // remain: "fr".
    codes.push_back(name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size()));
  }
  // Directory iteration has no defined order, so without the sort the list could change between
  // calls.
  std::sort(codes.begin(), codes.end());
  return codes;
}

std::string language_label(const LanguageCode& code) {
  if (!code) return "Original";
  return language_english_name(*code) + " (" + *code + ")";
}

std::optional<std::uint64_t> parse_unsigned_text(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned arithmetic would wrap silently. With v at
    // 1844674407370955161, a next digit of 5 gives exactly the maximum and passes, while 6 is
    // refused.
    if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

// Decodes first because the curly closing quotes take several bytes in UTF-8. A word made only of
// closing marks runs down to n = 0 and gives false.
bool ends_with_comma(std::string_view word) {
  const std::u32string chars = base::text::decode(word);
  std::size_t n = chars.size();
  const auto closing = [](char32_t c) {
    return c == U'"' || c == U'\'' || c == U')' || c == U']' || c == U'\u2019' || c == U'\u201D';
  };
  while (n > 0 && closing(chars[n - 1])) --n;
  return n > 0 && chars[n - 1] == U',';
}

std::vector<std::size_t> rewrap_break_points(const std::vector<std::string>& visible_words,
                                             std::size_t chars_per_line) {
  const std::size_t n = visible_words.size();
  std::vector<std::size_t> length(n);
  std::vector<bool> sentence(n), soft(n), comma(n);
  for (std::size_t i = 0; i < n; ++i) {
    length[i] = base::text::count_chars(visible_words[i]);
    sentence[i] = is_sentence_end(visible_words[i]);
    comma[i] = ends_with_comma(visible_words[i]);
    soft[i] = sentence[i] || comma[i];
  }
  std::vector<std::size_t> breaks;
  std::size_t len = 0;
  constexpr std::size_t kNoCandidate = std::numeric_limits<std::size_t>::max();
  std::size_t cand = kNoCandidate;  // the last comma or sentence end in the line
  for (std::size_t i = 0; i < n;) {
    // The first word of a line is accepted whatever its length, so a word longer than the limit
    // gets a line to itself instead of looping forever.
    const std::size_t need = len == 0 ? length[i] : len + 1 + length[i];
    if (len > 0 && need > chars_per_line) {
      std::size_t b = i;
      if (!sentence[i - 1] && cand != kNoCandidate && cand + 1 < i && !comma[i - 1]) b = cand + 1;
      breaks.push_back(b);
      cand = kNoCandidate;
      len = 0;
      // Words after the soft break start the next line; test word i again.
      for (std::size_t j = b; j < i; ++j) {
        len += length[j] + (j > b ? 1 : 0);
        if (soft[j]) cand = j;
      }
      // The retry ends because the words carried over hold no soft break: a second overflow breaks
      // right before word i and leaves the line empty.
      continue;
    }
    len = need;
    if (soft[i]) cand = i;
    // No break follows the last word, since its index would start no line.
    if (sentence[i] && i + 1 < n) {
      breaks.push_back(i + 1);
      cand = kNoCandidate;
      len = 0;
    }
    ++i;
  }
  return breaks;
}

SubtitlesFile rewrap_by_chars(const SubtitlesFile& file, std::size_t chars_per_line) {
  const auto positions = visible_word_positions(file.lines);
  if (positions.size() < 2) return file;
  std::vector<std::string> texts;
  texts.reserve(positions.size());
  for (auto [l, w] : positions) texts.push_back(file.lines[l].words[w].text);
  const auto points = rewrap_break_points(texts, chars_per_line);
  const std::unordered_set<std::size_t> breaks(points.begin(), points.end());

  SubtitlesFile out;
  out.version = file.version;
  SubtitleLine building;
  std::size_t visible = 0;
  for (const auto& line : file.lines) {
    for (const auto& word : line.words) {
      // A line closes only when the next visible word arrives, so the hidden
      // words at a break stay with the visible word before them.
      if (!word.hidden) {
        // Index 0 is never a break point, so hidden words ahead of the first visible one simply
        // open the first line.
        if (breaks.contains(visible) && !building.words.empty()) {
          out.lines.push_back(std::move(building));
          building = SubtitleLine{};
        }
        ++visible;
      }
      building.words.push_back(word);
    }
  }
  if (!building.words.empty()) out.lines.push_back(std::move(building));
  return out;
}

// Hidden words match too. With words at 500 to 900 and 900 to 1200, time 900 finds the second; a
// word without length is never found.
std::optional<WordAt> word_at(const SubtitlesFile& file, std::int64_t at) {
  for (std::size_t l = 0; l < file.lines.size(); ++l) {
    const auto& words = file.lines[l].words;
    for (std::size_t w = 0; w < words.size(); ++w)
      if (ms(words[w].start_ms) <= at && at < ms(words[w].end_ms)) return WordAt{l, w};
  }
  return std::nullopt;
}

}  // namespace tv
