#include "language/c99.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace localbackend::language {
namespace {

constexpr std::ptrdiff_t kMaskHalf = 5;  // an 11x11 rank mask
constexpr double kStopSpread = 1.2;      // threshold: mean + 1.2 sd of the gain

// The ranked matrix as block sums can use it: the diagonal, and per unit the
// running sums of its ranks with the units after it (`after`) and before it
// (`before`), each over at most `width - 1` neighbours.
struct RankBand {
  std::size_t n = 0;
  std::size_t band = 0;
  std::vector<double> diagonal;
  std::vector<double> after;
  std::vector<double> before;

  double after_sum(std::size_t unit, std::size_t reach) const {
    return after[unit * (band + 1) + std::min(reach, band)];
  }
  double before_sum(std::size_t unit, std::size_t reach) const {
    return before[unit * (band + 1) + std::min(reach, band)];
  }
  // Kept cells of an l x l block on the diagonal.
  double area(std::size_t l) const {
    if (l <= band + 1) return static_cast<double>(l * l);
    return static_cast<double>(l + 2 * (band * l - band * (band + 1) / 2));
  }
};

RankBand ranked(const UnitTerms& terms, std::size_t band) {
  const std::size_t n = terms.units.size();
  const std::size_t width = band + 1;
  std::vector<float> sim(n * width, 0.0f);  // sim[i * width + d]: units i and i + d
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t d = 0; d <= band && i + d < n; ++d)
      sim[i * width + d] = static_cast<float>(cosine(terms.units[i], terms.units[i + d]));
  auto at = [&](std::ptrdiff_t a, std::ptrdiff_t b) {
    return a <= b ? sim[static_cast<std::size_t>(a) * width + static_cast<std::size_t>(b - a)]
                  : sim[static_cast<std::size_t>(b) * width + static_cast<std::size_t>(a - b)];
  };

  RankBand r;
  r.n = n;
  r.band = band;
  r.diagonal.assign(n, 0.0);
  r.after.assign(n * width, 0.0);
  r.before.assign(n * width, 0.0);
  const auto last = static_cast<std::ptrdiff_t>(n) - 1;
  const auto reach = static_cast<std::ptrdiff_t>(band);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t d = 0; d <= band && i + d < n; ++d) {
      const std::size_t j = i + d;
      const float value = sim[i * width + d];
      std::size_t lower = 0, examined = 0;
      const auto si = static_cast<std::ptrdiff_t>(i), sj = static_cast<std::ptrdiff_t>(j);
      for (std::ptrdiff_t a = std::max<std::ptrdiff_t>(0, si - kMaskHalf);
           a <= std::min(last, si + kMaskHalf); ++a) {
        const std::ptrdiff_t b0 = std::max({std::ptrdiff_t{0}, sj - kMaskHalf, a - reach});
        const std::ptrdiff_t b1 = std::min({last, sj + kMaskHalf, a + reach});
        for (std::ptrdiff_t b = b0; b <= b1; ++b) {
          ++examined;
          if (at(a, b) < value) ++lower;
        }
      }
      const double rank = static_cast<double>(lower) / static_cast<double>(examined);
      if (d == 0) {
        r.diagonal[i] = rank;
      } else {
        r.after[i * width + d] = rank;
        r.before[j * width + d] = rank;
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t d = 1; d <= band; ++d) {
      r.after[i * width + d] += r.after[i * width + d - 1];
      r.before[i * width + d] += r.before[i * width + d - 1];
    }
  return r;
}

struct Block {
  std::size_t first = 0;  // units [first, last], inclusive
  std::size_t last = 0;
  double sum = 0;
  double area = 0;
};

struct Split {
  std::size_t block = 0;
  std::size_t at = 0;  // first unit of the right part
  Block left, right;
  double density = -1;
};

// The split of one block that gives the highest overall density, given the
// totals of all blocks.
void best_split_of(const RankBand& r, const std::vector<Block>& blocks, std::size_t index,
                   double total_sum, double total_area, std::vector<double>& prefix,
                   std::vector<double>& suffix, Split& best) {
  const Block& b = blocks[index];
  if (b.last == b.first) return;
  const std::size_t len = b.last - b.first + 1;
  prefix.assign(len, 0.0);  // prefix[m]: sum of block [first, first + m]
  suffix.assign(len, 0.0);  // suffix[m]: sum of block [first + m, last]
  for (std::size_t m = 0; m < len; ++m) {
    const std::size_t u = b.first + m;
    prefix[m] = (m ? prefix[m - 1] : 0.0) + r.diagonal[u] + 2 * r.before_sum(u, m);
  }
  for (std::size_t m = len; m-- > 0;) {
    const std::size_t u = b.first + m;
    suffix[m] = (m + 1 < len ? suffix[m + 1] : 0.0) + r.diagonal[u] + 2 * r.after_sum(u, len - 1 - m);
  }
  const double other_sum = total_sum - b.sum;
  const double other_area = total_area - b.area;
  for (std::size_t m = 1; m < len; ++m) {
    const double left_area = r.area(m), right_area = r.area(len - m);
    const double density = (other_sum + prefix[m - 1] + suffix[m]) /
                           (other_area + left_area + right_area);
    if (density > best.density + 1e-12) {
      best.density = density;
      best.block = index;
      best.at = b.first + m;
      best.left = {b.first, b.first + m - 1, prefix[m - 1], left_area};
      best.right = {b.first + m, b.last, suffix[m], right_area};
    }
  }
}

// How many of the splits to keep: the gain of each split in density,
// smoothed, against mean + 1.2 sd of all gains; every split up to the last
// one above it. (Keeping only the leading run above it stops too early on
// short segments, whose gains rise and fall less evenly.)
std::size_t splits_to_keep(const std::vector<double>& densities) {
  if (densities.size() < 3) return densities.size() - 1;
  std::vector<double> gain;
  for (std::size_t k = 1; k < densities.size(); ++k) gain.push_back(densities[k] - densities[k - 1]);
  static constexpr double kKernel[] = {1, 2, 4, 8, 4, 2, 1};
  std::vector<double> smooth(gain.size());
  for (std::size_t k = 0; k < gain.size(); ++k) {
    double sum = 0, weight = 0;
    for (std::ptrdiff_t o = -3; o <= 3; ++o) {
      const auto at = static_cast<std::ptrdiff_t>(k) + o;
      if (at < 0 || at >= static_cast<std::ptrdiff_t>(gain.size())) continue;
      sum += kKernel[o + 3] * gain[static_cast<std::size_t>(at)];
      weight += kKernel[o + 3];
    }
    smooth[k] = sum / weight;
  }
  const double mean = std::accumulate(smooth.begin(), smooth.end(), 0.0) / static_cast<double>(smooth.size());
  double var = 0;
  for (double g : smooth) var += (g - mean) * (g - mean);
  const double threshold = mean + kStopSpread * std::sqrt(var / static_cast<double>(smooth.size()));
  std::size_t keep = 0;
  for (std::size_t k = 0; k < smooth.size(); ++k)
    if (smooth[k] > threshold) keep = k + 1;
  return keep;
}

}  // namespace

std::vector<std::size_t> c99_boundaries(const UnitTerms& terms, std::size_t wanted,
                                        std::size_t band) {
  const std::size_t n = terms.units.size();
  if (n < 2 || wanted == 1) return {};
  const RankBand r = ranked(terms, std::max<std::size_t>(1, std::min(band, n - 1)));

  std::vector<Block> blocks;
  {
    double sum = 0;
    for (std::size_t u = 0; u < n; ++u) sum += r.diagonal[u] + 2 * r.before_sum(u, u);
    blocks.push_back({0, n - 1, sum, r.area(n)});
  }
  double total_sum = blocks[0].sum, total_area = blocks[0].area;
  std::vector<double> densities = {total_area > 0 ? total_sum / total_area : 0.0};
  std::vector<std::size_t> order;  // split points in the order they were made
  const std::size_t steps = wanted ? std::min(wanted, n) - 1 : n - 1;
  std::vector<double> prefix, suffix;
  for (std::size_t step = 0; step < steps; ++step) {
    Split best;
    for (std::size_t i = 0; i < blocks.size(); ++i)
      best_split_of(r, blocks, i, total_sum, total_area, prefix, suffix, best);
    if (best.density < 0) break;
    total_sum += best.left.sum + best.right.sum - blocks[best.block].sum;
    total_area += best.left.area + best.right.area - blocks[best.block].area;
    blocks[best.block] = best.left;
    blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(best.block) + 1, best.right);
    densities.push_back(best.density);
    order.push_back(best.at);
  }
  if (!wanted) order.resize(splits_to_keep(densities));
  std::sort(order.begin(), order.end());
  return order;
}

}  // namespace localbackend::language
