/*
 * Turns byte counts and moments in Unix seconds into short texts for display. The one-argument
 * time overload takes the current time from the clock and leaves the rest to the other.
 */
#include "ui/prefs/prefs_format.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include <fmt/format.h>

#include "base/clock.h"

namespace tv {

std::string format_storage_size(std::uint64_t b) {
  constexpr double kKiB = 1024.0;
  const double v = static_cast<double>(b);
  // The unit is chosen on the exact integer, before rounding: 1536 gives "1.5 KB".
  if (b < (1ull << 10)) return fmt::format("{} B", b);
  if (b < (1ull << 20)) return fmt::format("{:.1f} KB", v / kKiB);
  if (b < (1ull << 30)) return fmt::format("{:.1f} MB", v / (kKiB * kKiB));
  if (b < (1ull << 40)) return fmt::format("{:.1f} GB", v / (kKiB * kKiB * kKiB));
  return fmt::format("{:.1f} TB", v / (kKiB * kKiB * kKiB * kKiB));
}

std::string format_relative_time(std::int64_t t, std::int64_t now) {
  // Saturating: a moment far in the past must not wrap into the future.
  std::int64_t d = 0;
  // The difference overflowed: a future t becomes -1 ("just now"), a past one the largest age,
  // which ends as a date.
  if (__builtin_sub_overflow(now, t, &d)) d = now < t ? -1 : INT64_MAX;
  if (d < 30) return "just now";
  if (d < 60) return fmt::format("{} s ago", d);
  // Whole units, rounded down: 119 s is "1 min ago".
  if (d < 3600) return fmt::format("{} min ago", d / 60);
  if (d < 86400) return fmt::format("{} h ago", d / 3600);
  if (d < 7 * 86400) return fmt::format("{} d ago", d / 86400);
  using namespace std::chrono;
  // The calendar's years stop at ±32767; no real moment lies beyond.
  constexpr std::int64_t kCalendarEdge = 1'000'000'000'000;
  const std::int64_t shown = std::clamp(t, -kCalendarEdge, kCalendarEdge);
  // Floor, not truncation, keeps moments before 1970 on their own day: -1 gives 1969-12-31.
  const year_month_day ymd{floor<days>(sys_seconds{seconds{shown}})};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}

std::string format_relative_time(std::int64_t t) {
  const std::int64_t now = base::clock().now_unix_secs();
  return format_relative_time(t, now < 0 ? 0 : now);
}

}  // namespace tv
