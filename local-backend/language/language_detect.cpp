/*
 * Scores each language that has a stop-word list and returns the code with the highest score. Two
 * kinds of evidence go into one score vector, indexed like languages_with_stop_words(): shares of
 * function words, then counts of telltale letters. The text-only overload tokenizes and hands over
 * to the other, which does the scoring.
 */
#include "language/language_detect.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "language/stop_words.h"
#include "language/text_units.h"

namespace localbackend::language {
namespace {

// Letters and marks only one of the languages writes: short sentences often
// have no function word that only one language has ("La casa es grande").
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kOwnLetters = {{
    {"ñ", "es"}, {"¿", "es"}, {"¡", "es"}, {"l·l", "ca"}, {"ç", "ca"}, {"ã", "pt"},
    {"õ", "pt"}, {"ß", "de"}, {"ä", "de"}, {"ö", "de"}, {"ĉ", "eo"}, {"ĝ", "eo"},
    {"ŝ", "eo"}, {"ŭ", "eo"}, {"ĵ", "eo"}, {"ĥ", "eo"},
}};

// Who wins a tie: the languages heard most, first.
constexpr std::array<std::string_view, 11> kTieOrder = {"en", "es", "fr", "de", "pt", "it",
                                                        "nl", "ca", "gl", "eu", "eo"};

std::size_t tie_rank(std::string_view language) {
  const auto at = std::find(kTieOrder.begin(), kTieOrder.end(), language);
  // A language missing from kTieOrder gets rank 11, behind all the listed ones.
  return static_cast<std::size_t>(at - kTieOrder.begin());
}

std::size_t occurrences(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

std::string detect_language(std::string_view text, std::string_view fallback) {
  return detect_language(text, tokenize(text), fallback);
}

std::string detect_language(std::string_view text, const std::vector<Token>& tokens,
                            std::string_view fallback) {
  constexpr std::size_t kSample = 400;
  // Cuts the text where the last sampled token ends, so the letter counts below cover the same
  // stretch as the word counts.
  if (tokens.size() > kSample) text = text.substr(0, tokens[kSample - 1].end);
  const auto& languages = languages_with_stop_words();
  std::vector<double> score(languages.size(), 0.0);
  std::vector<std::size_t> lists;
  for (std::size_t k = 0; k < tokens.size() && k < kSample; ++k) {
    const Token& t = tokens[k];
    lists.clear();
    for (std::size_t i = 0; i < languages.size(); ++i)
      if (stop_words(languages[i]).contains(t.lower)) lists.push_back(i);
    // A word found in three lists gives each a third of a point, one found in a single list a full
    // point. With no list the loop doesn't run, so nothing is divided by zero.
    for (std::size_t i : lists) score[i] += 1.0 / static_cast<double>(lists.size());
  }
  // Matched as written, without lowering case: two "¿" add 2.0 to Spanish.
  for (const auto& [letters, language] : kOwnLetters)
    if (const std::size_t n = occurrences(text, letters); n > 0)
      for (std::size_t i = 0; i < languages.size(); ++i)
        if (languages[i] == language) score[i] += static_cast<double>(n);
  // An index one past the end means no language has scored yet; if it stays so, the fallback is
  // returned.
  std::size_t best = languages.size();
  for (std::size_t i = 0; i < languages.size(); ++i) {
    if (score[i] <= 0.0) continue;
    const bool better = best == languages.size() || score[i] > score[best] ||
                        (score[i] == score[best] && tie_rank(languages[i]) < tie_rank(languages[best]));
    if (better) best = i;
  }
  return best == languages.size() ? std::string(fallback) : languages[best];
}

}  // namespace localbackend::language
