/*
 * Turns raw numbers into the short texts and whole percents shown in the interface. The functions
 * keep no state, and the narrower ones feed the wider: milliseconds go through the seconds
 * formatter and a ratio through the fraction rounding, so each range check is made in one place.
 */
#include "ui/widgets/formatting.h"

#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace tv {

std::string format_duration(double seconds) {
  // Negative zero passes and truncates to 0, giving the same text.
  if (std::isnan(seconds) || std::isinf(seconds) || seconds < 0) return "0:00";
  // As a double this maximum rounds up to 2^64, so the >= below catches every value whose cast
  // would be out of range, which C++ leaves undefined.
  constexpr double kMax = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
  const std::uint64_t s =
      seconds >= kMax ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(seconds);
  const std::uint64_t h = s / 3600, m = (s % 3600) / 60, r = s % 60;
  if (s >= 3600) return fmt::format("{}:{:02}:{:02}", h, m, r);
  return fmt::format("{}:{:02}", m, r);
}

std::string format_duration_ms(std::int64_t ms) {
  // The integer division drops the remainder first: 61999 becomes 61 and prints "1:01".
  return format_duration(static_cast<double>(ms / 1000));
}

std::string format_byte_size(std::uint64_t n) {
  constexpr std::uint64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
  const double d = static_cast<double>(n);
  if (n < kKiB) return fmt::format("{} B", n);
  if (n < kMiB) return fmt::format("{:.0f} KB", d / kKiB);
  if (n < kGiB) return fmt::format("{:.1f} MB", d / kMiB);
  return fmt::format("{:.2f} GB", d / kGiB);
}

std::int32_t fraction_percent(double fraction) {
  const double p = std::round(fraction * 100.0);
  // NaN fails both comparisons below and would reach the cast, so it is answered first; the
  // infinities are caught by the bounds.
  if (std::isnan(p)) return 0;
  if (p >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (p <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(p);
}

std::int32_t ratio_percent(std::uint64_t a, std::uint64_t b) {
  if (b == 0) return 0;
  return fraction_percent(static_cast<double>(a) / static_cast<double>(b));
}

std::string count_label(std::size_t n, std::string_view one, std::string_view many) {
  return n == 1 ? fmt::format("1 {}", one) : fmt::format("{} {}", n, many);
}

}  // namespace tv
