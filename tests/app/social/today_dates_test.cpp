// The Today page's dates and clocks under a pinned time zone and a fake
// clock: offsets are the ones in force at each instant (a winter and a
// summer instant per place), day edges, reading post times, today's filter,
// the seeded shuffle and cutting texts.

#include "app/social/today_dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <set>

#include "base/clock.h"
#include "base/ellipsize.h"
#include "base/unicode.h"
#include "base/zone_offset.h"

namespace tv {
namespace {

// Pins TZ and the process clock for one test; both come back afterwards.
class PinnedTime {
 public:
  // The old TZ is copied into a string before setenv, which may invalidate the pointer that getenv
  // returned. The C library takes up the new zone at tzset. The process clock is given the address
  // of the member, so later calls to set reach the code under test at once.
  PinnedTime(const char* tz, std::int64_t unix_secs) : clock_(unix_secs * 1000) {
    if (const char* old = std::getenv("TZ")) old_tz_ = old;
    setenv("TZ", tz, 1);
    tzset();
    base::set_clock(&clock_);
  }
  ~PinnedTime() {
    // Must come before the members are destroyed, or the process would keep a pointer to a dead
    // clock.
    base::set_clock(nullptr);
    // A TZ that was unset is removed again, not set to an empty text, because the two can mean
    // different zones.
    if (old_tz_)
      setenv("TZ", old_tz_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // Moves only the clock; the zone stays as pinned.
  void set(std::int64_t unix_secs) { clock_.set_unix_ms(unix_secs * 1000); }

 private:
  base::FakeClock clock_;
  std::optional<std::string> old_tz_;
};

// For literals that are known to parse: the optional is dereferenced without a check.
std::int64_t at(const char* iso) {
  return *parse_iso_datetime(iso);
}

// The zone is passed by name, so no pinned time is needed. Offsets are seconds east of UTC, which
// makes New York negative: -5 hours in January and -4 in July. The last two rows are one second
// apart, on either side of the change.
TEST(ZoneOffset, InForceAtEachInstant) {
  struct Row {
    const char* zone;
    const char* instant;
    std::int32_t offset;
  };
  const std::vector<Row> rows = {
      {"Asia/Shanghai", "2026-01-15T12:00:00Z", 8 * 3600},
      {"Asia/Shanghai", "2026-07-15T12:00:00Z", 8 * 3600},
      {"Europe/Paris", "2026-01-15T12:00:00Z", 3600},
      {"Europe/Paris", "2026-07-15T12:00:00Z", 2 * 3600},
      {"America/New_York", "2026-01-15T12:00:00Z", -5 * 3600},
      {"America/New_York", "2026-07-15T12:00:00Z", -4 * 3600},
      {"America/Los_Angeles", "2026-01-15T12:00:00Z", -8 * 3600},
      {"America/Los_Angeles", "2026-07-15T12:00:00Z", -7 * 3600},
      // Paris leaves summer time at 01:00 UTC on the last Sunday of October.
      {"Europe/Paris", "2026-10-25T00:59:59Z", 2 * 3600},
      {"Europe/Paris", "2026-10-25T01:00:00Z", 3600},
  };
  for (const auto& row : rows) EXPECT_EQ(base::zone_offset_secs(row.zone, at(row.instant)), row.offset) << row.zone << " " << row.instant;
  // An unknown zone gives nothing instead of 0, which would pass for UTC.
  EXPECT_EQ(base::zone_offset_secs("Mars/Olympus", 0), std::nullopt);
}

TEST(WorldClocks, SummerExample) {
  // 23:30 UTC in July with the machine in Paris (+2 then).
  PinnedTime pin("Europe/Paris", at("2026-07-14T23:30:00Z"));
  // Each row holds a name, a time, a day difference from the local date and whether it is daytime
  // there. Locally it is already the 15th, so New York at 19:30 on the 14th gets -1, while Beijing
  // at 07:30 on the 15th gets 0.
  const std::vector<WorldClock> expected = {{"Local", "01:30", 0, false},
                                            {"Beijing", "07:30", 0, true},
                                            {"Paris", "01:30", 0, false},
                                            {"New York", "19:30", -1, false},
                                            {"San Francisco", "16:30", -1, true}};
  EXPECT_EQ(world_clocks(), expected);
  // The key follows the local date; in UTC it is still the 14th.
  EXPECT_EQ(today_key(), "2026-07-15");
  EXPECT_EQ(today_date_line(today_key()), "July 15, 2026");
}

TEST(WorldClocks, WinterUsesWinterOffsets) {
  PinnedTime pin("America/New_York", at("2026-01-15T23:30:00Z"));
  // The machine is now in New York at 18:30 on the 15th. Beijing and Paris have passed midnight
  // into the 16th and get +1, and San Francisco, at 15:30, is the same day.
  const std::vector<WorldClock> expected = {{"Local", "18:30", 0, false},
                                            {"Beijing", "07:30", 1, true},
                                            {"Paris", "00:30", 1, false},
                                            {"New York", "18:30", 0, false},
                                            {"San Francisco", "15:30", 0, true}};
  EXPECT_EQ(world_clocks(), expected);
}

TEST(WorldClocks, DayHoursEndAtSixAndEighteen) {
  PinnedTime pin("UTC", 0);
  // Six o'clock already counts as day and eighteen already as night. With the zone at UTC, the
  // instants are also the local times.
  const std::vector<std::pair<const char*, bool>> rows = {{"2026-03-01T05:59:00Z", false},
                                                          {"2026-03-01T06:00:00Z", true},
                                                          {"2026-03-01T17:59:00Z", true},
                                                          {"2026-03-01T18:00:00Z", false}};
  for (const auto& [instant, day] : rows) {
    pin.set(at(instant));
    // The first clock is the local one.
    EXPECT_EQ(world_clocks().front().is_day, day) << instant;
  }
}

TEST(TodayKey, DayEdgesAlsoBefore1970) {
  PinnedTime pin("UTC", 0);
  // 86,399 is the last second of the first day and 86,400 the first of the next. The last pair
  // checks that a leap day ends at its own midnight.
  const std::vector<std::pair<std::int64_t, const char*>> rows = {
      {0, "1970-01-01"}, {-1, "1970-01-01"}, {86'399, "1970-01-01"}, {86'400, "1970-01-02"},
      {at("2024-02-29T23:59:59Z"), "2024-02-29"}, {at("2024-03-01T00:00:00Z"), "2024-03-01"}};
  for (const auto& [secs, key] : rows) {
    pin.set(secs);
    EXPECT_EQ(today_key(), key) << secs;
  }
  // A clock before 1970 reads as the epoch; instants before it keep their day.
  EXPECT_EQ(local_date_key(-1), "1969-12-31");
  // Days are rounded down, not towards zero: -86,401 seconds lies one second beyond a full day
  // before the epoch, so it belongs to the second day back.
  EXPECT_EQ(local_date_key(-86'401), "1969-12-30");
  EXPECT_EQ(today_date_line("2026-05-27"), "May 27, 2026");
  // The day loses its leading zero but the year keeps all four digits.
  EXPECT_EQ(today_date_line("0099-01-02"), "January 2, 0099");
}

TEST(ParseIsoDatetime, Cases) {
  const std::int64_t ten = at("2026-05-27T10:00:00Z");
  // The accepted rows are one instant in different spellings: 12:00 at +02:00 and 05:30 at -04:30
  // are both 10:00 UTC. Seconds, a fraction and the offset's minutes may be missing, but not the
  // offset itself. April 57 runs 27 days past April 30 to May 27, and month 17 of 2025 is May
  // 2026.
  const std::vector<std::pair<const char*, std::optional<std::int64_t>>> rows = {
      {"2026-05-27T12:00:00+02:00", ten},
      {"2026-05-27T05:30:00-04:30", ten},
      {"2026-05-27 10:00Z", ten},
      {"2026-05-27T10:00:00.750+00:00", ten},
      {"2026-05-27T11:00:00+01", ten},
      {"+2026-+05-27T10:00:00Z", ten},
      {"2026-04-57T10:00:00Z", ten},  // days are not range-checked
      {"2025-17-27T10:00:00Z", at("2026-05-27T10:00:00Z")},  // nor months
      {"20260527T100000Z", std::nullopt},
      {"2026-05-27T10:00:00", std::nullopt},
      {"2026-05-27", std::nullopt},
      {"2026-05-2x T10:00Z", std::nullopt},
      {"2026--27T10:00Z", std::nullopt},
      {"2026-05-27T10Z", std::nullopt},
      {"2026-05-27T10:0a:00Z", std::nullopt},
      {"2026-05-27T10:00:00+0x:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(parse_iso_datetime(text), expected) << text;

  // Years far out neither wrap nor crash.
  EXPECT_EQ(parse_iso_datetime("9223372036854775807-12-31T23:59:59Z"), std::nullopt);
  // About 3.2e18 seconds, which still fits in 64 bits, so this year is read while the one above is
  // refused.
  const auto far = parse_iso_datetime("99999999999-01-01T00:00:00Z");
  ASSERT_TRUE(far);
  EXPECT_GT(*far, 0);
  // Each field holds the largest unsigned 32-bit number. Times 3600 that no longer fits in 32
  // bits, so the sum needs a wider type; only the fact that it reads is checked, not the value.
  EXPECT_EQ(parse_iso_datetime("2026-01-01T4294967295:4294967295:4294967295-4294967295:4294967295").has_value(), true);
}

TEST(TodayFilter, LocalDayOfEachPost) {
  // Paris in late October: today is the day the clocks go back.
  PinnedTime pin("Europe/Paris", at("2026-10-25T10:00:00Z"));
  const std::string key = today_key();
  ASSERT_EQ(key, "2026-10-25");
  struct Row {
    const char* status;
    const char* at;
    bool due;
  };
  // The second row is yesterday by its UTC date, yet due. With the winter offset it would fall at
  // 23:30 on the 24th and be lost. Only scheduled and publishing count, spelled exactly so, and a
  // time that does not parse is never due.
  const std::vector<Row> rows = {
      {"scheduled", "2026-10-25T22:30:00Z", true},   // 23:30 local, winter offset
      {"scheduled", "2026-10-24T22:30:00Z", true},   // 00:30 local, summer offset
      {"publishing", "2026-10-25T12:00:00+01:00", true},
      {"scheduled", "2026-10-25T23:10:00Z", false},  // 00:10 tomorrow
      {"failed", "2026-10-25T11:00:00Z", false},
      {"posted", "2026-10-25T11:00:00Z", false},
      {"Scheduled", "2026-10-25T11:00:00Z", false},
      {"scheduled", "2026-10-25T11:00:00", false},   // no offset
  };
  for (const auto& row : rows) EXPECT_EQ(is_due_on(row.status, row.at, key), row.due) << row.status << " " << row.at;

  // The time of day uses each instant's own offset.
  EXPECT_EQ(local_time_of_day("2026-10-24T22:30:00Z"), "00:30");
  EXPECT_EQ(local_time_of_day("2026-10-25T22:30:00Z"), "23:30");
  // A text that cannot be read is shown unchanged.
  EXPECT_EQ(local_time_of_day("tomorrow"), "tomorrow");
}

TEST(PickThree, SizesAndFixedSeed) {
  EXPECT_TRUE(pick_three_indices(0, 7).empty());
  EXPECT_EQ(pick_three_indices(1, 7), (std::vector<std::size_t>{0}));
  const auto two = pick_three_indices(2, 7);
  // With two entries both are returned, in whichever order, so they are compared as a set.
  EXPECT_EQ(std::set<std::size_t>(two.begin(), two.end()), (std::set<std::size_t>{0, 1}));
  // The generator's steps worked by hand for seed 1 and seven entries.
  std::vector<std::size_t> order = {0, 1, 2, 3, 4, 5, 6};
  // The state starts at the seed itself.
  std::uint64_t g = 1;
  // Shuffles from the back: each round advances the state, then swaps the last open place with one
  // drawn from the places up to it. The multiplication wraps at 64 bits, which is part of the
  // generator, and the draw uses the upper 31 bits. In the first round the draw modulo 7 is 1, so
  // entries 6 and 1 change places.
  for (std::size_t i = 7; i >= 2; --i) {
    g = g * 0x5851f42d4c957f2dULL + 0x14057b7ef767814fULL;
    std::swap(order[i - 1], order[(g >> 33) % i]);
  }
  EXPECT_EQ(pick_three_indices(7, 1), (std::vector<std::size_t>{order[0], order[1], order[2]}));
  const auto seven = pick_three_indices(7, 1);
  // Three different entries, so nothing is picked twice.
  EXPECT_EQ(std::set<std::size_t>(seven.begin(), seven.end()).size(), 3u);

  const std::vector<std::string> clips = {"a", "b", "c", "d", "e", "f", "g"};
  // The same seed must pick the same places from a list of texts as from bare indices.
  EXPECT_EQ(pick_three_shuffled(clips, 1), (std::vector<std::string>{clips[order[0]], clips[order[1]], clips[order[2]]}));
  // The low bit is set, so a seed can never be 0.
  EXPECT_EQ(shuffle_seed() & 1, 1u);
}

TEST(Ellipsize, CutsByCharacters) {
  EXPECT_EQ(base::text::ellipsize("abc", 3), "abc");
  EXPECT_EQ(base::text::ellipsize("abcd", 3), "abc…");
  // Six bytes but three characters: the cut falls between characters and never inside one.
  EXPECT_EQ(base::text::ellipsize("ééé", 2), "éé…");
  const std::string long_text(81, 'x');
  const std::string cut = base::text::ellipsize(long_text, 80);
  // The ellipsis comes on top of the limit: 80 kept characters and one more.
  EXPECT_EQ(base::text::count_chars(cut), 81u);
  // The ellipsis takes three bytes in UTF-8, hence the 3.
  EXPECT_EQ(cut.substr(cut.size() - 3), "…");
  // Nothing is cut from an empty text, so no ellipsis appears even at limit 0.
  EXPECT_EQ(base::text::ellipsize("", 0), "");
}

}  // namespace
}  // namespace tv
