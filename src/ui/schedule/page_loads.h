#pragma once
// Numbers for the loads of the Upcoming, Today and Analytics pages, from one
// counter. A load takes a number when it starts and writes its result only if
// no load has started since: an older reply that arrives late (a load begun
// before a cancel) can never bring back what the newer one removed. Only one
// of these pages is mounted at a time, so one counter serves all three.
//
// Loop thread only.

#include <cstdint>

namespace tv {

class PageLoads {
 public:
  // A new number; from now on only it is the latest.
  static std::uint64_t start() { return ++last_; }
  static bool is_latest(std::uint64_t number) { return number == last_; }

 private:
  static inline std::uint64_t last_ = 0;
};

}  // namespace tv
