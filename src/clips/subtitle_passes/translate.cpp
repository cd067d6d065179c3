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
  std::string text = strip_prompt_header(kTranslatePrompt);
  constexpr std::string_view kPlaceholder = "{LANG}";
  for (auto at = text.find(kPlaceholder); at != std::string::npos;
       at = text.find(kPlaceholder, at + language_name.size()))
    text.replace(at, kPlaceholder.size(), language_name);
  return text;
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
  if (span < 2) span = 1;
  std::vector<Wide> weights;
  Wide total = 0;
  for (const auto& p : pieces) {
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
  const auto sentences = split_sentences(subtitles.lines);
  std::function<base::Result<std::string>(const SubtitleSentence&)> call =
      [&system](const SubtitleSentence& s) {
        return chat_simple("subtitle-translate", "subtitle_translate", system, s.text);
      };
  const auto replies = fan_out(sentences, call);

  std::vector<TimedWord> translated;
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    if (!replies[i]) return base::Error("translation worker panicked");
    const auto& reply = *replies[i];
    if (!reply) return reply.error();
    const std::string_view text = base::text::trim(*reply);
    if (text.empty())
      return base::Error("empty translation reply for sentence: " + sentences[i].text);
    std::vector<std::string> pieces;
    for (auto p : base::text::split_white_space(text)) pieces.emplace_back(p);
    const auto& positions = sentences[i].words;
    const auto& first = subtitles.lines[positions.front().first].words[positions.front().second];
    const auto& last = subtitles.lines[positions.back().first].words[positions.back().second];
    auto words = spread_over_span(pieces, static_cast<std::int64_t>(first.start_ms),
                                  static_cast<std::int64_t>(last.end_ms));
    translated.insert(translated.end(), std::make_move_iterator(words.begin()),
                      std::make_move_iterator(words.end()));
  }
  return SubtitlesFile{1, group_words_into_lines(translated)};
}

}  // namespace tv
