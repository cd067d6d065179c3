#pragma once
// Topic segmentation by lexical cohesion: where a transcript moves from one
// subject to the next, read from which content words its units share.

#include <cstddef>
#include <string_view>
#include <vector>

#include "language/term_vectors.h"
#include "language/text_units.h"

namespace localbackend::language {

// Units [first, last) of one topic. `depth` is how sharp the boundary that
// starts it is (0 for the first), `cohesion` how much its units share; both
// in [0, 1], higher is stronger.
struct TopicSegment {
  std::size_t first = 0;
  std::size_t last = 0;
  double depth = 0;
  double cohesion = 0;
};

enum class SegmentMethod { c99, text_tiling };

// The method segment_topics uses: the one that placed boundaries best on a
// test set of concatenated documents, with and without sentence marks.
inline constexpr SegmentMethod kShippedSegmentMethod = SegmentMethod::c99;

// Units the TextTiling blocks span on each side of a gap; also the window
// of the depth and cohesion figures.
inline constexpr std::size_t kTilingBlock = 4;

// Units where the second and later segments start, ascending; `wanted` as
// for segment_topics.
std::vector<std::size_t> topic_boundaries(const UnitTerms& terms, std::size_t wanted,
                                          SegmentMethod method = kShippedSegmentMethod);

// For each unit, whether a paragraph break (a blank line: the transcript's
// mark of a long pause) comes before it; false for the first.
std::vector<bool> paragraph_starts(std::string_view text, const std::vector<Unit>& units);

// Each boundary not at a paragraph start moved to the nearest one within
// `reach` units when there is one free there: a long pause beside a change
// of subject is where the speaker changed it. Ascending, distinct.
inline constexpr std::size_t kParagraphReach = 2;
std::vector<std::size_t> snapped_to_paragraphs(std::vector<std::size_t> starts,
                                               const std::vector<bool>& paragraph,
                                               std::size_t reach = kParagraphReach);

// Segments covering every unit in order, their boundaries moved to the
// paragraph breaks beside them; when the count is left to the text
// (`wanted` 0) and it has paragraph breaks, only boundaries at one remain. `wanted` segments when it is not
// zero (fewer only when there are fewer units), otherwise as many as the
// text's boundaries support. Deterministic for the same input.
std::vector<TopicSegment> segment_topics(std::string_view text, const std::vector<Token>& tokens,
                                         const std::vector<Unit>& units, std::size_t wanted = 0);

}  // namespace localbackend::language
