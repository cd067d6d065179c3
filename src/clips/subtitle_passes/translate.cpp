/*
 * Translates the visible words sentence by sentence and gives the results new timings. Hidden
 * words are removed first, the rest is cut into sentences, and fan_out makes one model call for
 * each. Every reply is then split into words, shared among the source lines its sentence touches,
 * and spread over the time those lines gave to the sentence. Replies are handled in reading order
 * and the first bad one ends the work with an error, so a result always covers all sentences.
 */
#include "clips/subtitle_passes/translate.h"

#include <algorithm>
#include <array>
#include <limits>
#include <functional>
#include <utility>

#include "app/backend/chat.h"
#include "base/unicode.h"
#include "clips/fan_out.h"
#include "clips/subtitle_passes/sentences.h"

namespace tv {
namespace {

constexpr std::string_view kTranslatePrompt = R"(# Subtitle translation

One call per sentence ("subtitle-translate"); "{LANG}" is the target
language's English name. The reply's words are spread over the sentence's
time span by their length.

---

You translate single sentences of spoken-language transcript into {LANG}.

Reply with ONLY the translated sentence as a single line of plain text.
No quotes, no prefix, no suffix, no commentary, no alternatives. Preserve
the sentence-final punctuation if the source has one.
)";

// The size is part of the type: update it with the list, since a number too large would leave
// blank entries at the end.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kLanguageNames = {{
    {"en", "English"},
    {"es", "Spanish"},
    {"fr", "French"},
    {"de", "German"},
    {"it", "Italian"},
    {"pt", "Portuguese"},
    {"nl", "Dutch"},
    {"ja", "Japanese"},
    {"zh", "Chinese"},
    {"ko", "Korean"},
    {"ru", "Russian"},
    {"ar", "Arabic"},
    {"hi", "Hindi"},
}};

std::string system_text(std::string_view language_name) {
  // The header goes first, so the "{LANG}" it mentions is never filled in or sent.
  std::string text = strip_prompt_header(kTranslatePrompt);
  constexpr std::string_view kPlaceholder = "{LANG}";
  // The search resumes behind the inserted name, so a name that itself contained the placeholder
  // could not cause an endless loop.
  for (auto at = text.find(kPlaceholder); at != std::string::npos;
       at = text.find(kPlaceholder, at + language_name.size()))
    text.replace(at, kPlaceholder.size(), language_name);
  return text;
}

// The lines with their hidden words taken out (a line may be left empty), so
// that what was hidden is never sent, nor comes back translated.
std::vector<SubtitleLine> shown_words_only(const std::vector<SubtitleLine>& lines) {
  // One output line for each input line, even when nothing in it is visible, so line indexes still
  // mean the source lines.
  std::vector<SubtitleLine> out(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    for (const auto& w : lines[i].words)
      if (!w.hidden) out[i].words.push_back(w);
  return out;
}

// A sentence's run of words on one source line.
struct LinePart {
  std::size_t line = 0;
  std::size_t words = 0;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};

std::vector<LinePart> line_parts(const std::vector<SubtitleLine>& lines, const SubtitleSentence& s) {
  std::vector<LinePart> parts;
  for (const auto& [li, wi] : s.words) {
    const SubtitleWord& w = lines[li].words[wi];
    if (parts.empty() || parts.back().line != li)
      parts.push_back({li, 0, static_cast<std::int64_t>(w.start_ms), 0});
    ++parts.back().words;
    parts.back().end_ms = static_cast<std::int64_t>(w.end_ms);
  }
  return parts;
}

// How many of `n` translated words each part takes: in proportion to its
// source words, at least one each (largest remainders first). With fewer
// words than parts the line breaks cannot be kept: all go to the largest part.
std::vector<std::size_t> shares(const std::vector<LinePart>& parts, std::size_t n) {
  // Needs at least one part, each with at least one word; split_sentences never yields an empty
  // sentence, so line_parts meets this.
  std::vector<std::size_t> out(parts.size(), 0);
  std::size_t total = 0;
  for (const auto& p : parts) total += p.words;
  if (n < parts.size()) {
    std::size_t largest = 0;
    // The strict comparison lets the earlier part win a tie.
    for (std::size_t i = 1; i < parts.size(); ++i)
      if (parts[i].words > parts[largest].words) largest = i;
    out[largest] = n;
    return out;
  }
  // One each first, then the rest by share.
  const std::size_t rest = n - parts.size();
  std::vector<std::pair<std::size_t, std::size_t>> remainders;  // (remainder, part)
  std::size_t given = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // For parts of 3, 2 and 2 words and n = 9, rest is 6 and total 7. The quotients 2, 1 and 1
    // give 3, 2 and 2 words; the remainders 4, 5 and 5 then send the two words left over to the
    // last two parts, ending at 3, 3 and 3.
    out[i] = 1 + rest * parts[i].words / total;
    given += out[i] - 1;
    remainders.emplace_back(rest * parts[i].words % total, i);
  }
  std::stable_sort(remainders.begin(), remainders.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  // Rounding down loses less than one word per part, so fewer words than parts are left over and k
  // stays in range.
  for (std::size_t k = 0; given < rest; ++k, ++given) ++out[remainders[k].second];
  return out;
}

}  // namespace

std::string language_english_name(std::string_view code) {
  for (const auto& [c, name] : kLanguageNames)
    if (c == code) return std::string(name);
  return std::string(code);
}

std::vector<TimedWord> spread_over_span(const std::vector<std::string>& pieces,
                                        std::int64_t start_ms, std::int64_t end_ms) {
  // In 128 bits, so that times from a damaged file (near the limits of 64
  // bits) cannot overflow; results are brought back into range.
  using Wide = __int128;
  Wide span = Wide{end_ms} - start_ms;
  // A zero, reversed or 1 ms span counts as 1 ms: the last piece ends 1 ms after the start and the
  // others have no length.
  if (span < 2) span = 1;
  std::vector<Wide> weights;
  Wide total = 0;
  for (const auto& p : pieces) {
    // The minimum of 1 gives even a piece with no counted characters a share.
    weights.push_back(std::max<Wide>(1, static_cast<Wide>(base::text::count_chars(p))));
    total += weights.back();
  }
  total = std::max<Wide>(total, 1);
  auto at = [&](Wide share) {
    const Wide t = start_ms + share * span / total;
    return static_cast<std::int64_t>(std::clamp<Wide>(t, std::numeric_limits<std::int64_t>::min(),
                                                      std::numeric_limits<std::int64_t>::max()));
  };
  std::vector<TimedWord> out;
  // Both edges come from running totals, so rounding leaves no gaps and adds up no error. "Guten"
  // and "Tag" over 1000 to 1800 weigh 5 and 3, giving 1000 to 1500 and 1500 to 1800.
  Wide before = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Wide after = before + weights[i];
    out.push_back({pieces[i], at(before), at(after)});
    before = after;
  }
  return out;
}

base::Result<SubtitlesFile> translate_subtitles(const SubtitlesFile& subtitles,
                                                std::string_view language_name) {
  const std::string system = system_text(language_name);
  const std::vector<SubtitleLine> shown = shown_words_only(subtitles.lines);
  // The positions in these sentences index shown, not subtitles.lines, where hidden words would
  // shift them.
  const auto sentences = split_sentences(shown);
  std::function<base::Result<std::string>(const SubtitleSentence&)> call =
      [&system](const SubtitleSentence& s) {
        return chat_simple("subtitle-translate", "subtitle_translate", system, s.text);
      };
  const auto replies = fan_out(sentences, call);

  // The translated words of each source line, so that its breaks stay.
  std::vector<std::vector<SubtitleWord>> by_line(shown.size());
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    // The outer level is empty when the worker died; the inner result carries the error of the
    // call itself.
    if (!replies[i]) return base::Error("translation worker panicked");
    const auto& reply = *replies[i];
    if (!reply) return reply.error();
    const std::string_view text = base::text::trim(*reply);
    if (text.empty())
      return base::Error("empty translation reply for sentence: " + sentences[i].text);
    std::vector<std::string> pieces;
    for (auto p : base::text::split_white_space(text)) pieces.emplace_back(p);
    const std::vector<LinePart> parts = line_parts(shown, sentences[i]);
    const std::vector<std::size_t> counts = shares(parts, pieces.size());
    std::size_t next = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      // Happens when the sentence has fewer translated words than parts; this line then gets
      // nothing from it.
      if (counts[k] == 0) continue;
      const std::vector<std::string> own(pieces.begin() + static_cast<std::ptrdiff_t>(next),
                                         pieces.begin() + static_cast<std::ptrdiff_t>(next + counts[k]));
      next += counts[k];
      // Each line uses its own part's times, not the whole sentence's. Negative times become 0
      // before the cast, which would otherwise turn them into huge unsigned values.
      for (auto& w : spread_over_span(own, parts[k].start_ms, parts[k].end_ms))
        by_line[parts[k].line].push_back(
            {static_cast<std::uint64_t>(std::max<std::int64_t>(w.start_ms, 0)),
             static_cast<std::uint64_t>(std::max<std::int64_t>(w.end_ms, 0)), std::move(w.text), false});
    }
  }
  SubtitlesFile out{1, {}};
  // Lines that received no words are left out, so line numbers in the result can differ from the
  // source.
  for (auto& words : by_line)
    if (!words.empty()) out.lines.push_back({std::move(words)});
  return out;
}

}  // namespace tv
