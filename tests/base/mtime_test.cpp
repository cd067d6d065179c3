/*
 * Checks that a file's modification time converts to nanoseconds, milliseconds and whole seconds
 * by dropping any remainder.
 */
#include "base/mtime.h"

#include <gtest/gtest.h>

namespace {

struct stat at(std::int64_t secs, long nsecs) {
  struct stat st {};
  st.st_mtim.tv_sec = secs;
  st.st_mtim.tv_nsec = nsecs;
  return st;
}

TEST(Mtime, ReadsEachUnitAndNothingBefore1970) {
  struct Case {
    std::int64_t secs;
    long nsecs;
    std::uint64_t ns;
    std::int64_t ms;
    std::int64_t whole_secs;
  };
  // 1'500'000 ns gives 1 ms. The last case lies one nanosecond before 1970 and gives 0 in each
  // unit.
  const Case cases[] = {
      {1'700'000'000, 999'999'999, 1'700'000'000'999'999'999u, 1'700'000'000'999, 1'700'000'000},
      {0, 1'500'000, 1'500'000u, 1, 0},
      {-1, 999'999'999, 0u, 0, 0},
  };
  for (const auto& c : cases) {
    const struct stat st = at(c.secs, c.nsecs);
    EXPECT_EQ(base::mtime_ns(st), c.ns) << c.secs;
    EXPECT_EQ(base::mtime_ms(st), c.ms) << c.secs;
    EXPECT_EQ(base::mtime_whole_secs(st), c.whole_secs) << c.secs;
  }
}

}  // namespace
