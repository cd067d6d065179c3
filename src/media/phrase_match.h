#pragma once
// Finding quoted words among timed transcript words. A language model names a
// passage (a clip, a chapter) only by a few of its words; these functions find
// them again, tolerating case, punctuation and a few missing or wrong words,
// as long as the first quoted word is present.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// The word's letters and digits only, each fully lower-cased ("Don't!" ->
// "dont", "ÉTÉ-2024" -> "été2024"); punctuation alone gives "".
std::string normalize_match_token(std::string_view word);

// The phrase split at Unicode white space, each piece normalised, empty
// pieces (a lone dash) dropped.
std::vector<std::string> phrase_to_norm_words(std::string_view phrase);

// Transcript positions of the first and the last phrase word found.
struct AnchorMatch {
  std::size_t first = 0;
  std::size_t last = 0;
  bool operator==(const AnchorMatch&) const = default;
};

// The best occurrence of `phrase` in `words` at or after `from`: it starts at
// an exact match of the first phrase word; each further phrase word is looked
// for among the next ten words (a miss skips it). The occurrence with the most
// matched words wins, the earlier one on a tie; fewer than max(2, ceil(0.6 x
// phrase length)) matched words is no match.
std::optional<AnchorMatch> match_anchor_phrase(const std::vector<std::string>& phrase,
                                               const std::vector<std::string>& words,
                                               std::size_t from);

}  // namespace tv
