/*
 * Scores a hypothesis segmentation by sliding one window over both boundary vectors and counting
 * the windows on which they disagree. The two metrics share that pass and differ only in the test
 * they hand to it.
 */
#include "language/segmentation_metrics.h"

#include <algorithm>
#include <cmath>

namespace localbackend::language {
namespace {

// Window counts of both vectors, compared by `differs`.
template <typename Differs>
double window_error(const BoundaryVector& reference, const BoundaryVector& hypothesis,
                    std::size_t k, Differs differs) {
  const std::size_t n = reference.size();
  if (n != hypothesis.size() || k == 0 || k > n) return 0;
  std::size_t in_ref = 0, in_hyp = 0, errors = 0;
  for (std::size_t i = 0; i < k; ++i) {
    in_ref += reference[i];
    in_hyp += hypothesis[i];
  }
  // Adds the entry coming in and drops the one going out, so the cost does not grow with k. With n
  // = 5 and k = 2 the windows start at 0 to 3, which is n - k + 1 = 4 of them.
  for (std::size_t i = 0;; ++i) {
    if (differs(in_ref, in_hyp)) ++errors;
    if (i + k >= n) break;
    in_ref += reference[i + k];
    in_ref -= reference[i];
    in_hyp += hypothesis[i + k];
    in_hyp -= hypothesis[i];
  }
  return static_cast<double>(errors) / static_cast<double>(n - k + 1);
}

}  // namespace

std::size_t half_mean_segment_length(const BoundaryVector& reference) {
  const auto boundaries = static_cast<double>(std::count(reference.begin(), reference.end(), true));
  if (boundaries == 0) return std::max<std::size_t>(1, reference.size() / 2);
  // 20 positions with 3 boundaries give 20 / 6 = 3.33, so 3.
  const auto k = static_cast<std::size_t>(std::round(static_cast<double>(reference.size()) / (2 * boundaries)));
  return std::max<std::size_t>(1, k);
}

double pk(const BoundaryVector& reference, const BoundaryVector& hypothesis, std::size_t k) {
  return window_error(reference, hypothesis, k,
                      [](std::size_t r, std::size_t h) { return (r > 0) != (h > 0); });
}

double window_diff(const BoundaryVector& reference, const BoundaryVector& hypothesis,
                   std::size_t k) {
  return window_error(reference, hypothesis, k, [](std::size_t r, std::size_t h) { return r != h; });
}

BoundaryVector boundary_vector(std::size_t positions, const std::vector<std::size_t>& starts) {
  BoundaryVector v(positions, false);
  // A segment starting at s marks entry s - 1: with 9 positions, starts 0, 4 and 9 set entry 3
  // only.
  for (std::size_t s : starts)
    if (s > 0 && s < positions) v[s - 1] = true;
  return v;
}

}  // namespace localbackend::language
