#pragma once
// Keyphrases of a text without model weights: the phrases of one to three
// content words that best say what the text is about.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace localbackend::language {

struct Keyphrase {
  std::string text;  // as written in the text (first occurrence's casing)
  double score = 0;  // lower is better
};

// Best first, at most `count`, no two near-duplicates. `language` is a
// two-letter code choosing the stop-word list.
std::vector<Keyphrase> keyphrases(std::string_view text, std::string_view language,
                                  std::size_t count);

}  // namespace localbackend::language
