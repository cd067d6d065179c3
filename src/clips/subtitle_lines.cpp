/*
 * Takes timed words from a transcript, keeps those that lie wholly inside a time window, and
 * breaks them into short subtitle lines. The file-based entry point reads and parses the
 * transcript, then hands the document to the window filter, and a second filter does the same for
 * words already read. Grouping is a separate step on the filtered words and relies on
 * is_sentence_end to decide where a line must stop. No state is kept between calls.
 */
#include "clips/subtitle_lines.h"

#include <array>

#include "base/fs.h"
#include "base/json.h"
#include "base/unicode.h"
#include "media/transcript_file.h"

namespace tv {
namespace {

constexpr std::size_t kMaxWordsPerLine = 6;
// Both time limits are the largest values still allowed, as the grouping loop tests them with `>`:
// a span of 2499 ms passes and 2500 ms does not.
constexpr std::int64_t kMaxLineSpanMs = 2499;
constexpr std::int64_t kMaxGapMs = 699;

// Stored without the final dot and compared without regard to ASCII case. The size must match the
// list: a larger number would add empty entries, which would match the empty core of a lone "."
// and stop it from ending a sentence.
constexpr std::array<std::string_view, 27> kAbbreviations = {
    "Mr", "Mrs", "Ms",  "Dr",  "Prof", "Sr",  "Jr",  "St", "Mt",  "vs",   "etc", "Inc", "Ltd", "Co",
    "No", "Fig", "Rev", "Hon", "Gen",  "Sen", "Gov", "Lt", "Sgt", "Capt", "Col", "Rep", "Pres"};

bool is_closing(char32_t c) {
  // The straight quotes are in both this set and the opening one, because the character itself
  // does not show its direction.
  return c == U'"' || c == U'\'' || c == U')' || c == U']' || c == U'\u2019' || c == U'\u201D';
}

bool is_opening(char32_t c) {
  return c == U'"' || c == U'\'' || c == U'(' || c == U'[' || c == U'\u2018' || c == U'\u201C';
}

std::u32string strip_closing(std::u32string s) {
  while (!s.empty() && is_closing(s.back())) s.pop_back();
  // Nested marks go one by one, so `done.")` loses the bracket, then the quote, and leaves
  // `done.`.
  return s;
}

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_abbreviation(const std::string& core) {
  for (std::string_view abbr : kAbbreviations) {
    if (abbr.size() != core.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < abbr.size() && same; ++i)
      same = ascii_lower(abbr[i]) == ascii_lower(core[i]);
    if (same) return true;
  }
  return false;
}

// Negative transcript times cannot be stored in a subtitle word; they only
// reach here for a window that starts before the video does.
std::uint64_t clamp_ms(std::int64_t ms) {
  // Without the test, a cast of -5 would wrap round to an enormous unsigned time.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

base::Error caused(std::string message, const base::Error& lower) {
  // Keeps only the last entry of the cause chain, or the message itself when there is none, so
  // intermediate messages do not appear in the result.
  const std::string& cause = lower.causes().empty() ? lower.message() : lower.causes().back();
  return base::Error(std::move(message), base::Error(cause));
}

bool in_window(const TimedWord& w, std::int64_t start_ms, std::int64_t end_ms) {
  // The word must fit completely, with both borders included. For a window of 1000 to 2000, a word
  // from 900 to 1100 is dropped and one from 1000 to 2000 is kept.
  return w.start_ms >= start_ms && w.end_ms <= end_ms && !w.text.empty();
}

}  // namespace

base::Result<std::vector<TimedWord>> build_subtitles_from_transcript(
    const std::filesystem::path& video, std::int64_t window_start_ms, std::int64_t window_end_ms) {
  const auto path = transcript_json_path(video);
  auto bytes = base::read_file(path);
  if (!bytes) return caused("read transcript " + path.string(), bytes.error());
  auto doc = base::json::parse(*bytes);
  if (!doc) return base::Error("parse transcript " + path.string(), doc.error());
  return transcript_words_in_window(*doc, window_start_ms, window_end_ms);
}

base::Result<std::vector<TimedWord>> transcript_words_in_window(const base::json::Json& doc,
                                                                std::int64_t window_start_ms,
                                                                std::int64_t window_end_ms) {
  if (!doc.is_object()) return base::Error("transcript missing `words` array");
  auto words = doc.find("words");
  if (words == doc.end() || !words->is_array())
    return base::Error("transcript missing `words` array");

  std::vector<TimedWord> out;
  for (const auto& element : *words) {
    if (!element.is_object()) continue;  // empty text: never kept
    // Gives null for an absent key, so the calls below need no lookup of their own.
    auto find = [&](const char* key) -> const base::json::Json* {
      auto it = element.find(key);
      return it == element.end() ? nullptr : &*it;
    };
    TimedWord w;
    w.start_ms = transcript_int(find("s"));
    w.end_ms = transcript_int(find("e"));
    // A missing or non-string "w" leaves the text empty, and in_window then drops the word.
    if (const auto* text = find("w"); text && text->is_string()) w.text = text->get<std::string>();
    if (in_window(w, window_start_ms, window_end_ms)) out.push_back(std::move(w));
  }
  return out;
}

std::vector<TimedWord> transcript_words_in_window(const std::vector<TranscriptWord>& words,
                                                  std::int64_t window_start_ms,
                                                  std::int64_t window_end_ms) {
  std::vector<TimedWord> out;
  for (const TranscriptWord& word : words) {
    // The values are matched by position, so this depends on TimedWord declaring text, start and
    // end in that order.
    TimedWord w{word.w, word.s, word.e};
    if (in_window(w, window_start_ms, window_end_ms)) out.push_back(std::move(w));
  }
  return out;
}

bool is_sentence_end(std::string_view word) {
  std::u32string chars = strip_closing(base::text::decode(word));
  if (chars.empty()) return false;
  const char32_t last = chars.back();
  if (last == U'.') {
    std::u32string core(chars.begin(), chars.end() - 1);
    std::size_t skip = 0;
    while (skip < core.size() && is_opening(core[skip])) ++skip;
    // Opening marks are removed so that `("Dr.` is compared as `Dr` and recognised as an
    // abbreviation.
    core.erase(0, skip);
    if (is_abbreviation(base::text::encode(core))) return false;
    // A single letter before the dot is taken as an initial, so "J." does not end a sentence,
    // while "5." does.
    if (core.size() == 1 && base::text::is_alphabetic(core[0])) return false;
    return true;
  }
  return last == U'!' || last == U'?';
}

// Works greedily from the left: each round starts at word `a`, extends `last` as far as the limits
// allow, may pull it back to a comma, and begins the next line right after it. As `last` is never
// below `a`, every line has at least one word, the loop always advances, and no word is lost or
// repeated.
std::vector<SubtitleLine> group_words_into_lines(const std::vector<TimedWord>& words) {
  std::vector<SubtitleLine> lines;
  const std::size_t n = words.size();
  std::size_t a = 0;
  while (a < n) {
    std::size_t last = a;
    // A first word that already ends a sentence forms a line by itself.
    if (!is_sentence_end(words[a].text)) {
      for (std::size_t k = a + 1; k < n; ++k) {
        // With `a` at 0, words 0 to 5 fit, and k = 6 would be the seventh word.
        if (k - a >= kMaxWordsPerLine) break;
        if (words[k].end_ms - words[a].start_ms > kMaxLineSpanMs) break;
        if (words[k].start_ms - words[k - 1].end_ms > kMaxGapMs) break;
        if (is_sentence_end(words[k - 1].text)) break;
        last = k;
        if (is_sentence_end(words[k].text)) break;
      }
      // This also applies to a line stopped by a pause or by the end of the words, since the test
      // is only that it does not end a sentence.
      if (!is_sentence_end(words[last].text) && last > a) {
        // A line that ran into a limit is cut after its last inner comma.
        for (std::size_t j = last; j-- > a;) {
          // The search runs backwards from the word before `last` down to `a`. With words 0 to 5
          // and a comma on word 2, it checks 4, 3 and 2, the line becomes 0 to 2, and word 3
          // starts the next one. Stripping closing marks first lets `yes,"` count as a comma.
          std::u32string stripped = strip_closing(base::text::decode(words[j].text));
          if (!stripped.empty() && stripped.back() == U',') {
            last = j;
            break;
          }
        }
      }
    }
    SubtitleLine line;
    for (std::size_t i = a; i <= last; ++i)
      line.words.push_back(
          {clamp_ms(words[i].start_ms), clamp_ms(words[i].end_ms), words[i].text, false});
    lines.push_back(std::move(line));
    a = last + 1;
  }
  return lines;
}

}  // namespace tv
