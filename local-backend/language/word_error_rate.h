#pragma once
// Word error rate: the word-level edit distance (substitutions, insertions,
// deletions) from a hypothesis to its reference, over the reference's length.
// Words are compared lower-cased and without punctuation, so a translation is
// not charged for a missing "¿" or a capital.

#include <cstddef>
#include <string_view>

namespace localbackend::language {

struct WordErrors {
  std::size_t edits = 0;
  std::size_t reference_words = 0;
  // Edits over reference words; 0 for an empty reference with an empty
  // hypothesis, 1 a word otherwise.
  double rate() const;
};

WordErrors word_errors(std::string_view hypothesis, std::string_view reference);

}  // namespace localbackend::language
