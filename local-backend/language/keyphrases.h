#pragma once
// Keyphrases of a text without model weights: the phrases of one to three
// content words that best say what the text is about, scored by YAKE (each
// word by its casing, where it first comes, how often, how many different
// neighbours it has and in how many sentences it occurs; a phrase by its
// words and how often it recurs as a whole).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "language/text_units.h"

namespace localbackend::language {

struct Keyphrase {
  std::string text;               // as written in the text (first occurrence's casing)
  double score = 0;               // lower is better
  std::vector<std::string> keys;  // its words' comparison keys (word_roles.h), in order
  bool recurs = false;            // each of its content words said more than once
};

// Best first (phrases whose words recur before the others, as speech
// without sentence marks otherwise favours words said once near the start),
// at most `count`, no two near-duplicates (nearly the same
// spelling, or one's words all within the other's). `language` is a
// two-letter code choosing the stop-word list.
std::vector<Keyphrase> keyphrases(std::string_view text, std::string_view language,
                                  std::size_t count);

// The same over a text already cut into tokens and units (units_of).
std::vector<Keyphrase> keyphrases(std::string_view text, const std::vector<Token>& tokens,
                                  const std::vector<Unit>& units, std::string_view language,
                                  std::size_t count);

}  // namespace localbackend::language
