/*
 * Works out local calendar days and clock times from unix seconds, reads ISO date-times into such
 * seconds, and draws a short random pick. A time becomes local by adding the zone offset in force
 * at that instant; a floored division by 86,400 then gives the day, and the remainder, lifted
 * above zero when negative, the time of day. Parsed times go through saturating sums, so extreme
 * values stop at the 64-bit limits instead of overflowing. Days are compared as "YYYY-MM-DD" text.
 */
#include "app/social/today_dates.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "base/clock.h"
#include "base/split.h"
#include "base/zone_offset.h"

namespace tv {

namespace {

constexpr std::int64_t kDaySecs = 86'400;

constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

struct Place {
  const char* name;
  const char* zone;  // nullptr: the machine's own zone
};
constexpr std::array<Place, 5> kPlaces = {{{"Local", nullptr},
                                           {"Beijing", "Asia/Shanghai"},
                                           {"Paris", "Europe/Paris"},
                                           {"New York", "America/New_York"},
                                           {"San Francisco", "America/Los_Angeles"}}};

// Rounds down where "/" rounds toward zero. One second before 1970 is -1: -1 / 86,400 is 0, but
// the day must be -1, so q is lowered by one.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t now_secs() {
  const std::int64_t ms = base::clock().now_unix_ms();
  // A clock set before 1970 counts as 1970 itself.
  return ms < 0 ? 0 : ms / 1000;
}

// A sum can overflow only when both operands have the same sign, so the sign of b alone picks the
// limit.
std::int64_t sat_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return out;
}
std::int64_t sat_mul(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out))
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                              : std::numeric_limits<std::int64_t>::max();
  return out;
}

std::string key_of_day(std::int64_t day) {
  const base::CivilDate d = base::civil_from_days(day);
  return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
}

// A decimal integer, one leading "+" allowed; nothing for anything else.
template <class T>
std::optional<T> parse_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // Looks at the character after a removed "+", so "+-5" and "++5" are refused. The "-" test is
  // needed for signed types, where from_chars would accept it.
  if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
  T v{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The number must use up the whole piece: "12a" stops early and is refused, as is a value too
  // large for T.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// days_from_civil for any unsigned month and day: the calendar arithmetic
// rolls them over, done in wide integers so a hostile year cannot wrap.
std::optional<std::int64_t> days_of(std::int64_t year, std::uint32_t month, std::uint32_t day) {
  // Bring the month into 1..12 by moving whole years.
  const std::int64_t extra_years = month == 0 ? -1 : (static_cast<std::int64_t>(month) - 1) / 12;
  // Month 14 of 2025 moves one year and becomes month 2 of 2026; month 0 becomes December of the
  // year before.
  const unsigned m = month == 0 ? 12u : static_cast<unsigned>((month - 1) % 12 + 1);
  std::int64_t y = 0;
  if (__builtin_add_overflow(year, extra_years, &y)) return std::nullopt;
  // The civil conversion multiplies the year by about 365; keep it far from overflow.
  constexpr std::int64_t kYearLimit = std::numeric_limits<std::int64_t>::max() / 1000;
  if (y > kYearLimit || y < -kYearLimit) return std::nullopt;
  // Counting from the first of the month lets any day roll over: April 31 is May 1, and day 0 is
  // the last day of the month before.
  return base::days_from_civil({y, m, 1}) + static_cast<std::int64_t>(day) - 1;
}

}  // namespace

std::string local_date_key(std::int64_t unix_secs) {
  return key_of_day(floor_div(sat_add(unix_secs, base::local_offset_secs(unix_secs)), kDaySecs));
}

std::string today_key() {
  return local_date_key(now_secs());
}

std::string today_date_line(std::string_view key) {
  const auto pieces = base::split(key, '-');
  if (pieces.size() != 3) return std::string(key);
  const auto year = parse_number<std::int64_t>(pieces[0]);
  const auto month = parse_number<unsigned>(pieces[1]);
  const auto day = parse_number<unsigned>(pieces[2]);
  // The month is checked because it indexes the name table. The day is not, so "2026-02-40" reads
  // "February 40, 2026".
  if (!year || !month || !day || *month < 1 || *month > 12) return std::string(key);
  return fmt::format("{} {}, {:04}", kMonthNames[*month - 1], *day, *year);
}

std::vector<WorldClock> world_clocks() {
  const std::int64_t now = now_secs();
  // The day that each place is measured against. One reading of the clock serves all places, so
  // they cannot straddle a minute or midnight.
  const std::int64_t local_day = floor_div(now + base::local_offset_secs(now), kDaySecs);
  std::vector<WorldClock> out;
  for (const Place& place : kPlaces) {
    const std::int64_t offset =
        place.zone ? base::zone_offset_secs(place.zone, now).value_or(0) : base::local_offset_secs(now);
    const std::int64_t t = now + offset;
    std::int64_t secs = t % kDaySecs;
    if (secs < 0) secs += kDaySecs;
    const std::int64_t hour = secs / 3600;
    const std::int64_t minute = (secs % 3600) / 60;
    // With 04:00 on the 27th locally and 22:00 on the 26th in New York, the shift is -1. Hour 17
    // still counts as day up to 17:59.
    out.push_back({place.name, fmt::format("{:02}:{:02}", hour, minute),
                   static_cast<std::int32_t>(floor_div(t, kDaySecs) - local_day), hour >= 6 && hour <= 17});
  }
  return out;
}

std::optional<std::int64_t> parse_iso_datetime(std::string_view s) {
  const std::size_t sep = s.find_first_of("T ");
  if (sep == std::string_view::npos) return std::nullopt;
  const auto date = base::split(s.substr(0, sep), '-');
  std::string_view time = s.substr(sep + 1);
  if (date.size() != 3) return std::nullopt;
  const auto year = parse_number<std::int64_t>(date[0]);
  const auto month = parse_number<std::uint32_t>(date[1]);
  const auto day = parse_number<std::uint32_t>(date[2]);
  if (!year || !month || !day) return std::nullopt;

  std::int64_t correction = 0;
  if (!time.empty() && time.back() == 'Z') {
    time.remove_suffix(1);
  } else {
    // Searched only after the separator, so the hyphens of the date are never taken for an
    // offset's sign.
    const std::size_t sign = time.find_last_of("+-");
    if (sign == std::string_view::npos) return std::nullopt;
    const auto parts = base::split(time.substr(sign + 1), ':');
    if (parts.size() > 2) return std::nullopt;
    const auto hours = parse_number<std::uint32_t>(parts[0]);
    const auto minutes = parts.size() == 2 ? parse_number<std::uint32_t>(parts[1]) : std::optional<std::uint32_t>(0);
    if (!hours || !minutes) return std::nullopt;
    const std::int64_t shift = static_cast<std::int64_t>(*hours) * 3600 + static_cast<std::int64_t>(*minutes) * 60;
    // An offset ahead of UTC is subtracted: 12:00+02:00 has a shift of 7,200 seconds, a correction
    // of -7,200 and so means 10:00 UTC.
    correction = time[sign] == '+' ? -shift : shift;
    time = time.substr(0, sign);
  }

  const auto clock = base::split(time, ':');
  if (clock.size() < 2 || clock.size() > 3) return std::nullopt;
  const auto hour = parse_number<std::uint32_t>(clock[0]);
  const auto minute = parse_number<std::uint32_t>(clock[1]);
  std::optional<std::uint32_t> second = 0;
  // Fractions are cut off, not rounded: "05.900" gives 5. What follows the dot is not looked at.
  if (clock.size() == 3) second = parse_number<std::uint32_t>(clock[2].substr(0, clock[2].find('.')));
  if (!hour || !minute || !second) return std::nullopt;

  const auto days = days_of(*year, *month, *day);
  if (!days) return std::nullopt;
  // Hours, minutes and seconds are not range-checked either; they are simply added, so 25:00 lands
  // at 01:00 of the next day.
  std::int64_t out = sat_mul(*days, kDaySecs);
  out = sat_add(out, static_cast<std::int64_t>(*hour) * 3600);
  out = sat_add(out, static_cast<std::int64_t>(*minute) * 60);
  out = sat_add(out, *second);
  return sat_add(out, correction);
}

bool is_due_on(std::string_view status, std::string_view scheduled_at, std::string_view key) {
  if (status != "publishing" && status != "scheduled") return false;
  const auto secs = parse_iso_datetime(scheduled_at);
  // The instant is turned into a local day first, so a post at 23:30 UTC is due on the next date
  // in a zone one hour ahead.
  return secs && local_date_key(*secs) == key;
}

std::string local_time_of_day(std::string_view scheduled_at) {
  const auto secs = parse_iso_datetime(scheduled_at);
  if (!secs) return std::string(scheduled_at);
  // Uses the offset at the post's own time, not today's, so a clock change in between does not
  // move the hour shown.
  std::int64_t t = sat_add(*secs, base::local_offset_secs(*secs)) % kDaySecs;
  if (t < 0) t += kDaySecs;
  return fmt::format("{:02}:{:02}", t / 3600, (t % 3600) / 60);
}

// A Fisher-Yates shuffle from the end, fed by a linear congruential generator. The same n and seed
// give the same order, and no index comes twice.
std::vector<std::size_t> pick_three_indices(std::size_t n, std::uint64_t seed) {
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::uint64_t g = seed;
  for (std::size_t i = n; i >= 2; --i) {
    g = g * 0x5851f42d4c957f2dULL + 0x14057b7ef767814fULL;
    // The high bits are used because the low bits of a generator that wraps at a power of two
    // repeat after short periods.
    const std::size_t j = static_cast<std::size_t>((g >> 33) % i);
    std::swap(order[i - 1], order[j]);
  }
  // Cut only after the full shuffle, since the front places are settled last. With fewer than
  // three items all of them stay, and n = 0 gives an empty list.
  order.resize(std::min<std::size_t>(n, 3));
  return order;
}

std::uint64_t shuffle_seed() {
  const std::int64_t ms = base::clock().now_unix_ms();
  if (ms < 0) return 0xdeadbeefULL;
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // The remainder keeps the part below one second; setting the lowest bit makes the seed odd and
  // so never 0.
  return static_cast<std::uint64_t>(nanos < 0 ? 0 : nanos % 1'000'000'000) | 1ULL;
}

}  // namespace tv
