#pragma once
// The verdict on a case measured against its floor in the same run, each
// program run next to a floor run (which of the two goes first alternating).
//
// A slow spell of a shared machine lands on both runs of a pair, so the ratio
// of each pair drifts much less than either side does: the verdict is the
// median of those ratios, with their quartiles as its spread. A case is
// "within" when even its upper quartile is at most the target, "over" when
// even its lower quartile is above it, and "unsettled" otherwise (run it
// again, or with more runs).

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace tv::bench {

// The value at fraction `p` of the sorted values, between neighbours.
inline double quantile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double at = p * static_cast<double>(v.size() - 1);
  const auto low = static_cast<std::size_t>(at);
  const std::size_t high = std::min(low + 1, v.size() - 1);
  return v[low] + (v[high] - v[low]) * (at - static_cast<double>(low));
}

struct PairedRatio {
  double program_median = 0, floor_median = 0;
  double program_p25 = 0, program_p75 = 0, floor_p25 = 0, floor_p75 = 0;
  double ratio_median = 0, ratio_p25 = 0, ratio_p75 = 0;
  const char* verdict = "";
};

// `program[i]` and `floor[i]` are the two runs of pair i.
inline PairedRatio paired_ratio(const std::vector<double>& program, const std::vector<double>& floor,
                                double target = 1.5) {
  PairedRatio r;
  std::vector<double> ratios;
  for (std::size_t i = 0; i < std::min(program.size(), floor.size()); ++i)
    if (floor[i] > 0) ratios.push_back(program[i] / floor[i]);
  r.program_median = quantile(program, 0.5);
  r.program_p25 = quantile(program, 0.25);
  r.program_p75 = quantile(program, 0.75);
  r.floor_median = quantile(floor, 0.5);
  r.floor_p25 = quantile(floor, 0.25);
  r.floor_p75 = quantile(floor, 0.75);
  r.ratio_median = quantile(ratios, 0.5);
  r.ratio_p25 = quantile(ratios, 0.25);
  r.ratio_p75 = quantile(ratios, 0.75);
  r.verdict = r.ratio_p75 <= target ? "within" : r.ratio_p25 > target ? "over" : "unsettled";
  return r;
}

// Pair `i`: the floor first in even pairs, the program first in odd ones.
template <class Floor, class Program>
void alternate_pair(int i, Floor&& floor, Program&& program) {
  if (i % 2 == 0) {
    floor();
    program();
  } else {
    program();
    floor();
  }
}

// "12.3 (11.9–13.0)": a median and its quartiles.
inline std::string with_quartiles(double median, double p25, double p75, const char* format = "{:.1f}") {
  return fmt::format(fmt::runtime(std::string(format) + " (" + format + "–" + format + ")"), median, p25, p75);
}

}  // namespace tv::bench
