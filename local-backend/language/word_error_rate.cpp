/*
 * Tokenizes both texts and finds the fewest word edits between them with dynamic programming over
 * two rows, leaving the division by reference length to the result type. Insertions count as
 * edits, so the rate can exceed 1.
 */
#include "language/word_error_rate.h"

#include <algorithm>
#include <string>
#include <vector>

#include "language/text_units.h"

namespace localbackend::language {
namespace {

std::vector<std::string> scored_words_of(std::string_view text) {
  std::vector<std::string> out;
  for (auto& t : tokenize(text)) out.push_back(std::move(t.lower));
  return out;
}

}  // namespace

double WordErrors::rate() const {
  if (reference_words == 0) return edits == 0 ? 0.0 : static_cast<double>(edits);
  return static_cast<double>(edits) / static_cast<double>(reference_words);
}

WordErrors word_errors(std::string_view hypothesis, std::string_view reference) {
  const auto hyp = scored_words_of(hypothesis);
  const auto ref = scored_words_of(reference);
  // One row of the edit-distance table at a time.
  std::vector<std::size_t> row(hyp.size() + 1), next(hyp.size() + 1);
  for (std::size_t j = 0; j <= hyp.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= ref.size(); ++i) {
    next[0] = i;
    for (std::size_t j = 1; j <= hyp.size(); ++j)
      next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (ref[i - 1] != hyp[j - 1])});
    // After the swap, row holds the costs for the first i reference words; next holds old values
    // that the following pass overwrites from column 0.
    std::swap(row, next);
  }
  return {row[hyp.size()], ref.size()};
}

}  // namespace localbackend::language
