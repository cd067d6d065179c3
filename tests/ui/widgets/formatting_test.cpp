/*
 * Checks the duration, byte size and percent formatters against tables of ordinary, boundary and
 * extreme values.
 */
#include "ui/widgets/formatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tv {
namespace {

// Fractions of a second are cut, not rounded: 3599.9 stays 59:59. Negative, NaN and infinite input
// gives 0:00. Hours do not wrap into days: 360000 / 3600 = 100.
TEST(Formatting, DurationTable) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double secs;
    const char* text;
  } cases[] = {
      {-1, "0:00"},         {std::nan(""), "0:00"}, {inf, "0:00"},       {-inf, "0:00"},
      {-0.0, "0:00"},       {0.999, "0:00"},        {65.9, "1:05"},      {3599.9, "59:59"},
      {3600, "1:00:00"},    {3725, "1:02:05"},      {360000, "100:00:00"},
      {1e30, "5124095576030431:00:15"},  // saturates at the largest unsigned 64-bit count
  };
  for (const Case& c : cases) EXPECT_EQ(format_duration(c.secs), c.text) << c.secs;
}

// The unit is chosen before rounding, so 1048575, one byte short of a megabyte, reads 1024 KB. KB
// has no decimals, MB one and GB two; 1536 / 1024 = 1.5 rounds to 2 KB.
TEST(Formatting, ByteSizeTable) {
  struct Case {
    std::uint64_t n;
    const char* text;
  } cases[] = {
      {0, "0 B"},          {1023, "1023 B"},         {1024, "1 KB"},
      {1536, "2 KB"},      {1048575, "1024 KB"},     {1048576, "1.0 MB"},
      {1572864, "1.5 MB"}, {1073741824, "1.00 GB"},  {18446744073709551615ull, "17179869184.00 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_byte_size(c.n), c.text) << c.n;
}

// Results beyond 32 bits stop at the type's limits. A zero divisor gives 0 percent, and 2 of 3 is
// 66.7, rounded to 67.
TEST(Formatting, PercentRoundsHalvesAwayAndSaturates) {
  struct Case {
    double f;
    std::int32_t pct;
  } cases[] = {
      {0.005, 1},   {0.004, 0},  {-0.005, -1}, {0.995, 100}, {std::nan(""), 0},
      {1e12, std::numeric_limits<std::int32_t>::max()},
      {-1e12, std::numeric_limits<std::int32_t>::min()},
  };
  for (const Case& c : cases) EXPECT_EQ(fraction_percent(c.f), c.pct) << c.f;
  EXPECT_EQ(ratio_percent(3, 0), 0);
  EXPECT_EQ(ratio_percent(1, 3), 33);
  EXPECT_EQ(ratio_percent(2, 3), 67);
}

}  // namespace
}  // namespace tv
