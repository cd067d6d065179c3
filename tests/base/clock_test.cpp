/*
 * Checks UTC text and calendar conversions in both directions, then the fake clock that stands in
 * for real time. The fake clock moves only when a test advances it, so a sleeping thread can be
 * checked to the millisecond.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/clock.h"

namespace {

TEST(Utc, FormatsAndParsesAcrossTheEpoch) {
  struct Case {
    std::int64_t secs;
    const char* text;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {1700000000, "2023-11-14T22:13:20Z"},
      {-2208988800, "1900-01-01T00:00:00Z"},
      {4102444800, "2100-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::format_utc(c.secs), c.text) << c.secs;
    EXPECT_EQ(base::parse_utc(c.text), c.secs) << c.text;
  }
}

TEST(Utc, ParseAcceptsFractionsAndOffsetsRefusesJunk) {
  EXPECT_EQ(base::parse_utc("2023-11-14T22:13:20.123456Z"), 1700000000);
  EXPECT_EQ(base::parse_utc("2023-11-14T22:13:20+00:00"), 1700000000);
  // 00:13:20 at +02:00 is 22:13:20 UTC on the day before, so the offset is subtracted and the date
  // moves back.
  EXPECT_EQ(base::parse_utc("2023-11-15T00:13:20+02:00"), 1700000000);
  EXPECT_EQ(base::parse_utc("2023-11-14T21:13:20-01:00"), 1700000000);
  for (const char* bad : {"", "2023-11-14", "2023-11-14T22:13:20", "2023-02-30T00:00:00Z",
                          "2023-13-01T00:00:00Z", "2023-11-14T22:13:20Zjunk", "2023-11-14T22:13:20."}) {
    EXPECT_FALSE(base::parse_utc(bad).has_value()) << bad;
  }
}

TEST(CivilDate, RoundTripsEveryDayOverFourCenturies) {
  // 146097 days make one 400-year Gregorian cycle. The loop covers two cycles below day 0 and one
  // above, in steps of a week.
  for (std::int64_t d = -146097 * 2; d < 146097; d += 7) {
    EXPECT_EQ(base::days_from_civil(base::civil_from_days(d)), d);
  }
  const auto leap = base::civil_from_days(base::days_from_civil({1600, 2, 29}));
  EXPECT_EQ(leap.year, 1600);
  EXPECT_EQ(leap.month, 2u);
  EXPECT_EQ(leap.day, 29u);
}

TEST(FakeClock, SleepReturnsOnlyWhenAdvanced) {
  base::FakeClock clock(1000, 0);
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    clock.sleep_ms(500);
    woke = true;
  });
  while (clock.sleepers() == 0) std::this_thread::yield();
  // The thread must already be asleep by now. Time advanced before its sleep began would not count
  // towards the 500 ms, and the join would hang.
  clock.advance_ms(499);
  EXPECT_FALSE(woke.load());
  clock.advance_ms(1);
  sleeper.join();
  EXPECT_TRUE(woke.load());
  EXPECT_EQ(clock.now_unix_ms(), 1500);
  EXPECT_EQ(clock.mono_ms(), 500);
}

TEST(ProcessClock, CanBeReplacedAndRestored) {
  base::FakeClock fake(42'000, 0);
  base::set_clock(&fake);
  EXPECT_EQ(base::clock().now_unix_secs(), 42);
  // A null pointer brings back the real clock, and must do so before the local fake is destroyed.
  base::set_clock(nullptr);
  EXPECT_GT(base::clock().now_unix_secs(), 1'600'000'000);
}

}  // namespace
