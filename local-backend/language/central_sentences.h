#pragma once
// The sentences that best stand for a text, by TextRank: sentences are nodes,
// joined by how many content words they share (relative to their lengths),
// and a sentence is central when central sentences share words with it.

#include <cstddef>
#include <string_view>
#include <vector>

#include "language/text_units.h"

namespace localbackend::language {

// Each unit's centrality, in unit order (they average to about one).
std::vector<double> sentence_centrality(const std::vector<Token>& tokens,
                                        const std::vector<Unit>& units, std::string_view language);

// Indices of the `count` most central units, best first; ties go to the
// earlier unit.
std::vector<std::size_t> central_units(const std::vector<Token>& tokens,
                                       const std::vector<Unit>& units, std::string_view language,
                                       std::size_t count);

}  // namespace localbackend::language
