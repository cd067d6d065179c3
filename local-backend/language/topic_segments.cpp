/*
 * Cuts a text's units into consecutive topic segments and rates each one. Boundaries come from the
 * chosen segmentation method, are pulled to nearby blank lines, and are then turned into ranges
 * that cover every unit. The gap profile supplies the depth and cohesion figures whichever method
 * placed the boundaries.
 */
#include "language/topic_segments.h"

#include <algorithm>

#include "language/c99.h"
#include "language/text_tiling.h"

namespace localbackend::language {

std::vector<std::size_t> topic_boundaries(const UnitTerms& terms, std::size_t wanted,
                                          SegmentMethod method) {
  if (method == SegmentMethod::text_tiling)
    return text_tiling_boundaries(gap_profile(terms, kTilingBlock), wanted);
  return c99_boundaries(terms, wanted);
}

std::vector<bool> paragraph_starts(std::string_view text, const std::vector<Unit>& units) {
  std::vector<bool> out(units.size(), false);
  for (std::size_t u = 1; u < units.size(); ++u) {
    // Both ends are clamped to the text and kept in order, so substr cannot throw and the length
    // cannot wrap below zero.
    const std::size_t from = std::min(units[u - 1].end, text.size());
    const std::size_t to = std::min(std::max(units[u].begin, from), text.size());
    out[u] = text.substr(from, to - from).find("\n\n") != std::string_view::npos;
  }
  return out;
}

std::vector<std::size_t> snapped_to_paragraphs(std::vector<std::size_t> starts,
                                               const std::vector<bool>& paragraph,
                                               std::size_t reach) {
  const std::size_t n = paragraph.size();
  // Looks at the starts as already moved, so two boundaries never land on one paragraph: with a
  // break only at 5, boundaries 4 and 6 become 5 and 6.
  auto taken = [&](std::size_t u) { return std::find(starts.begin(), starts.end(), u) != starts.end(); };
  for (std::size_t& b : starts) {
    if (b >= n || paragraph[b]) continue;
    for (std::size_t d = 1; d <= reach; ++d) {
      // The earlier side is tried first and wins a tie; unit 0 is refused because it opens the
      // text and is no boundary.
      if (b >= d && b - d > 0 && paragraph[b - d] && !taken(b - d)) {
        b -= d;
        break;
      }
      if (b + d < n && paragraph[b + d] && !taken(b + d)) {
        b += d;
        break;
      }
    }
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

std::vector<TopicSegment> segment_topics(std::string_view text, const std::vector<Token>& tokens,
                                         const std::vector<Unit>& units, std::size_t wanted) {
  std::vector<TopicSegment> out;
  if (units.empty()) return out;
  const UnitTerms terms = unit_term_vectors(tokens, units);
  const GapProfile profile = gap_profile(terms, kTilingBlock);
  const std::vector<bool> paragraph = paragraph_starts(text, units);
  std::vector<std::size_t> starts =
      snapped_to_paragraphs(topic_boundaries(terms, std::min(wanted, units.size())), paragraph);
  // Left to find how many there are, a change of words with no long pause
  // near it is taken for a turn within one subject, when the speaker paused
  // long anywhere.
  if (wanted == 0 && std::find(paragraph.begin(), paragraph.end(), true) != paragraph.end())
    std::erase_if(starts, [&](std::size_t u) { return u >= paragraph.size() || !paragraph[u]; });
  // With the two ends added, neighbouring entries are ranges: a boundary at 3 in 6 units gives [0,
  // 3) and [3, 6).
  starts.insert(starts.begin(), 0);
  starts.push_back(units.size());
  const double deepest =
      profile.depths.empty() ? 0.0 : *std::max_element(profile.depths.begin(), profile.depths.end());
  for (std::size_t s = 0; s + 1 < starts.size(); ++s) {
    TopicSegment seg;
    seg.first = starts[s];
    seg.last = starts[s + 1];
    // Gap g lies between units g and g + 1, so the gap before a segment is first - 1.
    if (seg.first > 0 && deepest > 0) seg.depth = profile.depths[seg.first - 1] / deepest;
    // How much the segment's units share with their neighbours inside it.
    if (seg.last - seg.first > 1) {
      double sum = 0;
      // Inner gaps only: units [3, 6) average scores 3 and 4. A single unit has none and keeps
      // cohesion 0.
      for (std::size_t g = seg.first; g + 1 < seg.last; ++g) sum += profile.scores[g];
      seg.cohesion = sum / static_cast<double>(seg.last - seg.first - 1);
    }
    out.push_back(seg);
  }
  return out;
}

}  // namespace localbackend::language
