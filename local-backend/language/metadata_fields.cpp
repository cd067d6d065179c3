#include "language/metadata_fields.h"

#include <algorithm>

#include "base/unicode.h"
#include "language/central_sentences.h"
#include "language/keyphrases.h"
#include "language/language_detect.h"
#include "language/titles.h"
#include "language/topic_segments.h"
#include "language/word_roles.h"
#include "language/written_text.h"

namespace localbackend::language {
namespace {

constexpr std::size_t kWordsPerChapter = 350;  // about two and a half minutes of speech
constexpr std::size_t kStartWords = 8;
constexpr std::size_t kTitleChoices = 6;

std::string first_words(std::string_view text, std::size_t n) {
  std::string out;
  const auto words = base::text::split_white_space(text);
  for (std::size_t i = 0; i < words.size() && i < n; ++i)
    out += (i ? " " : "") + std::string(words[i]);
  return out;
}

}  // namespace

std::string summary_of(std::string_view text, std::size_t max_chars) {
  const std::vector<Token> tokens = tokenize(text);
  if (tokens.empty() || max_chars == 0) return {};
  const std::string language = detect_language(text, tokens);
  const std::vector<Unit> units = units_of(text, tokens);
  const std::vector<bool> fillers = filler_flags(tokens, language);
  auto sentence = [&](std::size_t u) {
    return as_sentence(without_fillers(text, tokens, units[u], fillers));
  };
  const std::vector<std::size_t> ranked = central_units(tokens, units, language, units.size());
  std::vector<std::size_t> chosen;
  std::size_t used = 0;
  for (std::size_t u : ranked) {
    const std::size_t length = base::text::count_chars(sentence(u)) + (chosen.empty() ? 0 : 1);
    if (length <= 1 || used + length > max_chars) continue;
    used += length;
    chosen.push_back(u);
  }
  if (chosen.empty()) return cut_at_word(sentence(ranked.front()), max_chars);
  std::sort(chosen.begin(), chosen.end());
  std::string out;
  for (std::size_t u : chosen) out += (out.empty() ? "" : " ") + sentence(u);
  return out;
}

std::vector<std::string> alternative_titles(std::string_view text, std::size_t max_chars,
                                            std::size_t count) {
  TitleShape shape;
  shape.max_chars = std::min(shape.max_chars, max_chars);
  return title_candidates(text, "", shape, count);
}

std::vector<Chapter> chapters_of(std::string_view text, std::size_t min_count,
                                 std::size_t max_count, std::size_t max_title_chars) {
  const std::vector<Token> tokens = tokenize(text);
  if (tokens.empty()) return {};
  const std::string language = detect_language(text, tokens);
  const std::vector<Unit> units = units_of(text, tokens);
  const std::size_t wanted =
      std::clamp(tokens.size() / kWordsPerChapter, min_count, std::max(min_count, max_count));
  std::vector<Chapter> out;
  TitleShape shape;
  shape.max_chars = std::min(shape.max_chars, max_title_chars);
  for (const TopicSegment& s : segment_topics(text, tokens, units, wanted)) {
    if (s.first >= s.last || s.last > units.size()) continue;
    // The first chapter starts where the text does, as the caller checks.
    const std::size_t begin = out.empty() ? 0 : units[s.first].begin;
    const std::string_view part = text.substr(begin, units[s.last - 1].end - begin);
    Chapter chapter{first_words(part, kStartWords), ""};
    for (std::string& title : title_candidates(part, language, shape, kTitleChoices)) {
      if (std::none_of(out.begin(), out.end(),
                       [&](const Chapter& c) { return c.title == title; })) {
        chapter.title = std::move(title);
        break;
      }
    }
    if (chapter.title.empty()) chapter.title = "Part " + std::to_string(out.size() + 1);
    out.push_back(std::move(chapter));
  }
  return out;
}

std::vector<std::string> tags_of(std::string_view text, std::size_t count) {
  const std::vector<Token> tokens = tokenize(text);
  std::vector<std::string> out;
  for (const Keyphrase& k :
       keyphrases(text, tokens, units_of(text, tokens), detect_language(text, tokens), count))
    out.push_back(base::text::to_lower(k.text));
  return out;
}

}  // namespace localbackend::language
