/*
 * Finds topic changes as dips in the word overlap between neighbouring blocks of units.
 * gap_profile scores, smooths and measures the gaps; text_tiling_boundaries then picks from the
 * depths alone, so one profile can serve several segment counts.
 */
#include "language/text_tiling.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace localbackend::language {
namespace {

constexpr std::size_t kNearest = 2;  // a boundary this close to a deeper one is dropped

}  // namespace

GapProfile gap_profile(const UnitTerms& terms, std::size_t block) {
  GapProfile p;
  const std::size_t n = terms.units.size();
  if (n < 2) return p;
  block = std::max<std::size_t>(1, block);
  BlockComparer compare(terms);
  std::vector<double> raw(n - 1);
  for (std::size_t g = 0; g + 1 < n; ++g) {
    // Blocks shrink at the text's edges: with 6 units, block 3 and g = 1, units [0, 2) are
    // compared with [2, 5).
    const std::size_t a0 = g + 1 > block ? g + 1 - block : 0;
    raw[g] = compare.similarity(a0, g + 1, g + 1, std::min(n, g + 1 + block));
  }
  p.scores.resize(raw.size());
  for (std::size_t g = 0; g < raw.size(); ++g) {
    const std::size_t from = g ? g - 1 : 0, to = std::min(raw.size(), g + 2);
    p.scores[g] = std::accumulate(raw.begin() + static_cast<std::ptrdiff_t>(from),
                                  raw.begin() + static_cast<std::ptrdiff_t>(to), 0.0) /
                  static_cast<double>(to - from);
  }
  p.depths.resize(raw.size());
  for (std::size_t g = 0; g < raw.size(); ++g) {
    std::size_t l = g, r = g;
    while (l > 0 && p.scores[l - 1] >= p.scores[l]) --l;
    while (r + 1 < raw.size() && p.scores[r + 1] >= p.scores[r]) ++r;
    // Scores 0.5, 0.2, 0.4 give the middle gap a depth of 0.3 + 0.2 = 0.5; a peak gets 0.
    p.depths[g] = (p.scores[l] - p.scores[g]) + (p.scores[r] - p.scores[g]);
  }
  return p;
}

std::vector<std::size_t> text_tiling_boundaries(const GapProfile& profile, std::size_t wanted) {
  const std::vector<double>& depth = profile.depths;
  std::vector<std::size_t> gaps(depth.size());
  std::iota(gaps.begin(), gaps.end(), 0);
  // Deepest first; the earlier gap on a tie, so the result does not depend on
  // the sort.
  std::stable_sort(gaps.begin(), gaps.end(),
                   [&](std::size_t a, std::size_t b) { return depth[a] > depth[b]; });
  double cutoff = 0;
  if (!wanted && !depth.empty()) {
    const double mean = std::accumulate(depth.begin(), depth.end(), 0.0) / static_cast<double>(depth.size());
    double var = 0;
    for (double d : depth) var += (d - mean) * (d - mean);
    // Depths 0.6, 0.2, 0, 0 have mean 0.2 and deviation about 0.245, so the cutoff is about 0.078.
    cutoff = mean - std::sqrt(var / static_cast<double>(depth.size())) / 2;
  }
  std::vector<std::size_t> chosen;
  const std::size_t limit = wanted ? wanted - 1 : depth.size();
  for (std::size_t g : gaps) {
    if (chosen.size() >= limit) break;
    // The test against zero matters when a few deep dips push the cutoff below zero; flat gaps
    // would pass otherwise. Depths are descending here, so the loop can stop.
    if (!wanted && (depth[g] <= cutoff || depth[g] <= 0)) break;
    const bool crowded = std::any_of(chosen.begin(), chosen.end(), [&](std::size_t c) {
      return (c > g ? c - g : g - c) <= kNearest;
    });
    if (!crowded) chosen.push_back(g);
  }
  // Too few distinct dips for the count asked: the remaining gaps in order.
  for (std::size_t g = 0; wanted && chosen.size() < limit && g < depth.size(); ++g)
    if (std::find(chosen.begin(), chosen.end(), g) == chosen.end()) chosen.push_back(g);
  // Gap g lies before unit g + 1, which is where the new segment starts.
  for (std::size_t& g : chosen) g += 1;
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

}  // namespace localbackend::language
