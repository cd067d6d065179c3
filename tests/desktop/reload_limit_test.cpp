#include "desktop/reload_limit.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace tv::desktop {
namespace {

TEST(ReloadLimit, AllowsSoManyWithinTheWindowThenAgainOnceTheOldestHasLeftIt) {
  struct Case {
    std::int64_t at_ms;
    bool allowed;
  };
  // Three within a minute.
  const std::vector<Case> cases{
      {0, true},      {10, true},     {59'000, true},
      {59'999, false},               // a fourth inside the minute of the first
      {60'000, true},                // the first has left the window
      {60'001, false},               // 10, 59'000 and 60'000 still in it
      {200'000, true}, {200'000, true}, {200'000, true}, {200'000, false},
  };
  ReloadLimit limit(3, 60'000);
  for (const auto& c : cases) EXPECT_EQ(limit.allow(c.at_ms), c.allowed) << "at " << c.at_ms;
}

}  // namespace
}  // namespace tv::desktop
