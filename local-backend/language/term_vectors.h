#pragma once
// Units as bags of content words: what lexical cohesion compares. Function
// words are left out (the list of the language the text is mostly in) and
// English words are folded by the light stemmer, so "bees" and "bee" count as
// one term.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "language/text_units.h"

namespace localbackend::language {

// Term ids with their counts, sorted by id; `norm` is the Euclidean length.
struct TermVector {
  std::vector<std::pair<std::uint32_t, float>> terms;
  double norm = 0;
};

struct UnitTerms {
  std::vector<TermVector> units;  // one per unit, in order
  std::size_t vocabulary = 0;     // ids are below this
  // Per token, its term id, or kNoTerm for a function word.
  std::vector<std::uint32_t> token_terms;
  static constexpr std::uint32_t kNoTerm = 0xFFFFFFFF;
};

UnitTerms unit_term_vectors(const std::vector<Token>& tokens, const std::vector<Unit>& units);

// In [0, 1]; 0 when either vector is empty.
double cosine(const TermVector& a, const TermVector& b);

// Sums of unit vectors over runs of units, and their cosine, with a dense
// scratch of the vocabulary's size so that long runs cost their terms only.
class BlockComparer {
 public:
  explicit BlockComparer(const UnitTerms& terms);
  // Cosine of the sum of units [a0, a1) and the sum of units [b0, b1).
  double similarity(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1);

 private:
  const UnitTerms& terms_;
  std::vector<double> left_;
  std::vector<double> right_;
  std::vector<std::uint32_t> touched_;
};

}  // namespace localbackend::language
