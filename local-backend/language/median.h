#pragma once
// The median of a list of counts: the middle one, or the mean of the two
// middle ones when there is an even number of them.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace localbackend::language {

inline double median_of(std::vector<std::size_t> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? static_cast<double>(v[n / 2])
               : (static_cast<double>(v[n / 2 - 1]) + static_cast<double>(v[n / 2])) / 2.0;
}

}  // namespace localbackend::language
