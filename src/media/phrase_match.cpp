/*
 * Finds a quoted phrase in a transcript by comparing normalised words for equality. Both lists
 * given to match_anchor_phrase must already hold normalised words, since it evens out neither case
 * nor punctuation itself. It tries each possible start and keeps the best one, provided enough
 * words matched.
 */
#include "media/phrase_match.h"

#include <algorithm>
#include <cmath>

#include "base/unicode.h"

namespace tv {

std::string normalize_match_token(std::string_view word) {
  std::string out;
  for (char32_t c : base::text::decode(word))
    if (base::text::is_alphanumeric(c)) out += base::text::to_lower(base::text::encode(c));
  return out;
}

std::vector<std::string> phrase_to_norm_words(std::string_view phrase) {
  std::vector<std::string> out;
  for (auto piece : base::text::split_white_space(phrase)) {
    auto norm = normalize_match_token(piece);
    if (!norm.empty()) out.push_back(std::move(norm));
  }
  return out;
}

std::optional<AnchorMatch> match_anchor_phrase(const std::vector<std::string>& phrase,
                                               const std::vector<std::string>& words,
                                               std::size_t from) {
  constexpr std::size_t kWindow = 10;
  const std::size_t n = words.size();
  if (phrase.empty() || from >= n) return std::nullopt;

  std::optional<AnchorMatch> best;
  std::size_t best_matched = 0;
  for (std::size_t s = from; s < n; ++s) {
    if (words[s] != phrase[0]) continue;
    std::size_t matched = 1, last = s, cursor = s + 1;
    for (std::size_t k = 1; k < phrase.size() && cursor < n; ++k) {
      const std::size_t end = std::min(cursor + kWindow, n);
      auto it = std::find(words.begin() + cursor, words.begin() + end, phrase[k]);
      if (it != words.begin() + end) {
        ++matched;
        last = static_cast<std::size_t>(it - words.begin());
        cursor = last + 1;
      } else {
        // The transcript word here is taken to stand in for the missed one. Phrase "a b c" against
        // "a x c": b is missed, the cursor steps over x, c is found, and 2 matches give positions
        // 0 and 2.
        ++cursor;
      }
    }
    if (matched > best_matched) {
      best_matched = matched;
      best = AnchorMatch{s, last};
    }
  }
  // Four words need 3 matches (2.4 rounded up); the floor of 2 means a one-word phrase never
  // matches.
  const auto required = std::max<std::size_t>(
      2, static_cast<std::size_t>(std::ceil(0.6 * static_cast<double>(phrase.size()))));
  if (!best || best_matched < required) return std::nullopt;
  return best;
}

}  // namespace tv
