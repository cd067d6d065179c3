#pragma once
// C99 (divisive clustering of a ranked similarity matrix): units that share
// words form bright square blocks on the diagonal of their cosine matrix;
// ranking each cell against its 11x11 neighbourhood evens out how much a
// text's sentences share overall, and the blocks are found by splitting where
// the density inside blocks rises most.

#include <cstddef>
#include <vector>

#include "language/term_vectors.h"

namespace localbackend::language {

// Far-apart units are not compared: only cells within `band` of the diagonal
// are kept, so memory and time grow linearly with the text beyond that
// width. Segments are still found across it, as density is taken over the
// kept cells only.
inline constexpr std::size_t kC99Band = 200;

// Units where the second and later segments start, ascending. With `wanted`
// segments (> 0) the clustering stops there, otherwise where the gain in
// density falls off.
std::vector<std::size_t> c99_boundaries(const UnitTerms& terms, std::size_t wanted,
                                        std::size_t band = kC99Band);

}  // namespace localbackend::language
