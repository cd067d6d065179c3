#include "language/filler_trim.h"

#include <unordered_set>

#include "base/unicode.h"
#include "language/word_core.h"
#include "language/stop_words.h"

namespace localbackend::language {
namespace {

using Set = std::unordered_set<std::string_view>;

bool ends_with_any(std::string_view word, std::string_view marks) {
  return !word.empty() && marks.find(word.back()) != std::string_view::npos;
}

// Doubled on purpose in ordinary speech ("I know that that works", "it had
// had", "what it is is").
bool doubles_on_purpose(std::string_view lower) {
  static const Set words = {"that", "had", "is"};
  return words.contains(lower);
}

// A cut-off word: letters then a dash, the letters starting the next word.
bool is_cut_off_before(std::string_view word, std::string_view next) {
  if (!word.ends_with('-') && !word.ends_with("—")) return false;
  const std::string start = word_core(word), full = word_core(next);
  return !start.empty() && full.size() > start.size() && full.starts_with(start);
}

// A filler phrase said between commas, or opening or closing a sentence with
// a comma on its inner side: "it was, you know, great", "I mean, it works".
bool set_off(const std::vector<std::string>& words, std::size_t at, std::size_t n) {
  const bool open = at == 0 || ends_with_any(words[at - 1], ",.?!");
  const std::string& last = words[at + n - 1];
  const bool close = at + n == words.size() || ends_with_any(last, ",.?!");
  return open && close && (ends_with_any(last, ",") || (at > 0 && ends_with_any(words[at - 1], ",")));
}

}  // namespace

bool is_hesitation(std::string_view lower_word, std::string_view language) {
  return hesitation_words(language).count(std::string(lower_word)) > 0;
}

std::vector<std::string> trim_fillers(const std::vector<std::string>& input,
                                      std::string_view language) {
  std::vector<std::string> words;
  for (const auto& w : input)
    if (!is_hesitation(word_core(w), language)) words.push_back(w);

  for (const std::string& phrase : filler_phrases(language)) {
    const auto parts = base::text::split_white_space(phrase);
    const std::size_t n = parts.size();
    for (std::size_t at = 0; n > 0 && at + n <= words.size();) {
      bool same = true;
      for (std::size_t k = 0; k < n && same; ++k) same = word_core(words[at + k]) == parts[k];
      if (same && set_off(words, at, n))
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(at),
                    words.begin() + static_cast<std::ptrdiff_t>(at + n));
      else
        ++at;
    }
  }

  std::vector<std::string> kept;
  for (std::size_t i = 0; i < words.size(); ++i)
    if (i + 1 == words.size() || !is_cut_off_before(words[i], words[i + 1]))
      kept.push_back(words[i]);

  // A run said twice in a row: the first copy goes, the longest run first.
  for (std::size_t i = 0; i < kept.size();) {
    bool dropped = false;
    for (std::size_t n = 4; n >= 1 && !dropped; --n) {
      if (i + 2 * n > kept.size()) continue;
      bool same = true;
      for (std::size_t k = 0; k < n && same; ++k) {
        const std::string a = word_core(kept[i + k]);
        same = !a.empty() && a == word_core(kept[i + n + k]);
      }
      if (same && n == 1 && doubles_on_purpose(word_core(kept[i]))) same = false;
      if (same) {
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i),
                   kept.begin() + static_cast<std::ptrdiff_t>(i + n));
        dropped = true;
      }
    }
    if (!dropped) ++i;
  }
  return kept;
}

}  // namespace localbackend::language
