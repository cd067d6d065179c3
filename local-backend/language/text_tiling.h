#pragma once
// TextTiling: how much the units before each gap share with the units after
// it, and how deep each gap's dip in that curve is. The depth is also how
// the other segmenter's boundaries are weighed.

#include <cstddef>
#include <vector>

#include "language/term_vectors.h"

namespace localbackend::language {

// Per gap g (between units g and g + 1): the block similarity, smoothed over
// three gaps, and its depth: how far the curve climbs on both sides before
// it falls again. Empty for fewer than two units.
struct GapProfile {
  std::vector<double> scores;
  std::vector<double> depths;
};

GapProfile gap_profile(const UnitTerms& terms, std::size_t block);

// Units where the second and later segments start, ascending: the deepest
// gaps, none within two gaps of a deeper one: `wanted - 1` of them when
// `wanted` > 0 (closer ones when the text has too few dips), otherwise those
// deeper than mean - sd / 2 of all depths.
std::vector<std::size_t> text_tiling_boundaries(const GapProfile& profile, std::size_t wanted);

}  // namespace localbackend::language
