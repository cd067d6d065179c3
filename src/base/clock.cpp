/*
 * Supplies wall and monotonic time, from the system or from a clock moved by hand, and converts
 * between epoch seconds, civil dates and UTC text. Callers reach the current clock through
 * clock(), which reads an atomic pointer that set_clock swaps. The fake clock keeps both times and
 * its sleep counters under one mutex and wakes its sleepers when time is advanced. Formatting and
 * parsing rest on the same pair of day-count conversions.
 */
#include "base/clock.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include <fmt/format.h>

namespace base {

std::int64_t SystemClock::now_unix_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::mono_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::sleep_ms(std::int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

FakeClock::FakeClock(std::int64_t unix_ms, std::int64_t mono) : unix_ms_(unix_ms), mono_ms_(mono) {}

std::int64_t FakeClock::now_unix_ms() {
  std::lock_guard lk(mu_);
  return unix_ms_;
}

std::int64_t FakeClock::mono_ms() {
  std::lock_guard lk(mu_);
  return mono_ms_;
}

void FakeClock::sleep_ms(std::int64_t ms) {
  std::unique_lock lk(mu_);
  // The wake time is fixed on entry in monotonic time, so several sleepers can wait for different
  // moments. Zero or a negative duration returns at once.
  const std::int64_t wake = mono_ms_ + ms;
  ++sleepers_;
  ++sleep_calls_;
  cv_.notify_all();
  cv_.wait(lk, [&] { return mono_ms_ >= wake; });
  --sleepers_;
}

void FakeClock::advance_ms(std::int64_t ms) {
  {
    std::lock_guard lk(mu_);
    mono_ms_ += ms;
    unix_ms_ += ms;
  }
  cv_.notify_all();
}

// Sleepers need no wake-up here, because they wait on monotonic time, which stays as it is.
void FakeClock::set_unix_ms(std::int64_t ms) {
  std::lock_guard lk(mu_);
  unix_ms_ = ms;
}

long FakeClock::sleep_calls() {
  std::lock_guard lk(mu_);
  return sleep_calls_;
}

int FakeClock::sleepers() {
  std::lock_guard lk(mu_);
  return sleepers_;
}

namespace {
// Never destroyed: detached threads (sync, transfers) may still read the time
// while the process exits, after static objects are gone.
SystemClock& system_clock() {
  static SystemClock* const system = new SystemClock;
  return *system;
}
// Null while the system clock is in use.
std::atomic<Clock*> g_clock{nullptr};
}  // namespace

Clock& clock() {
  Clock* const c = g_clock.load(std::memory_order_acquire);
  return c ? *c : system_clock();
}

// The pointer is not owned, so the clock must outlive its use by every thread. Release pairs with
// the acquire in clock(), so a thread that sees the pointer also sees the constructed object.
void set_clock(Clock* c) { g_clock.store(c, std::memory_order_release); }

// Howard Hinnant's civil-date algorithms: exact for any year, including
// before 1970 (negative day counts).
std::int64_t days_from_civil(CivilDate d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  std::int64_t y = d.year - (d.month <= 2 ? 1 : 0);
  // Division truncates toward zero, so negative years are shifted to round down: y = -1 gives era
  // -1 and yoe 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t m = d.month;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 moves day 0 to 1970-01-01: there era 4 gives
  // 584388 and doe is 135080, which sum to 719468.
  return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365, so that the last day of a leap year does not
  // spill into the next year.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const unsigned d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const unsigned m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return CivilDate{y + (m <= 2 ? 1 : 0), m, d};
}

std::string format_utc(std::int64_t secs) {
  std::int64_t days = secs / 86400;
  std::int64_t rem = secs % 86400;
  // Rounds down to the earlier day before 1970: -1 becomes day -1 with 86399 seconds left,
  // 1969-12-31T23:59:59Z.
  if (rem < 0) {
    rem += 86400;
    days -= 1;
  }
  const CivilDate d = civil_from_days(days);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", d.year, d.month, d.day, rem / 3600,
                     (rem / 60) % 60, rem % 60);
}

namespace {

// Checks the bounds itself and leaves `out` untouched on failure.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::optional<std::int64_t> parse_utc(std::string_view s) {
  int y, mo, d, h, mi, se;
  if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') ||
      !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' ||
      !digits(s, 17, 2, se))
    return std::nullopt;
  // Second 60 is let through for leap seconds and counts as the first second of the next minute.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return std::nullopt;
  std::size_t i = 19;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    // A fraction needs at least one digit; its value is dropped.
    if (i == start) return std::nullopt;
  }
  std::int64_t offset = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int oh, om;
    if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' ||
        !digits(s, i + 4, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    // Local time is ahead of UTC for "+", so the offset is subtracted at the end: 12:00:00+02:00
    // is 10:00:00Z.
    offset = (oh * 3600 + om * 60) * (s[i] == '+' ? 1 : -1);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  const CivilDate cd{y, static_cast<unsigned>(mo), static_cast<unsigned>(d)};
  // Reject dates like 02-31 that would silently roll over.
  const CivilDate back = civil_from_days(days_from_civil(cd));
  if (back.month != cd.month || back.day != cd.day) return std::nullopt;
  return days_from_civil(cd) * 86400 + h * 3600 + mi * 60 + se - offset;
}

}  // namespace base
