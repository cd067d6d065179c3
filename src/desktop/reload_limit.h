#pragma once
// How often a page whose web process keeps ending is loaded again. A page
// that brings its process down as soon as it loads must not be loaded over
// and over for as long as the program runs.

#include <cstdint>
#include <deque>

namespace tv::desktop {

class ReloadLimit {
 public:
  ReloadLimit(int most, std::int64_t within_ms) : most_(most), within_ms_(within_ms) {}

  // Whether a reload may happen at `now_ms` (monotonic): no more than `most`
  // within any `within_ms`. An allowed reload is counted.
  bool allow(std::int64_t now_ms);

 private:
  int most_;
  std::int64_t within_ms_;
  std::deque<std::int64_t> recent_;
};

}  // namespace tv::desktop
