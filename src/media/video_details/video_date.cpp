/*
 * Converts a year-month-day text to seconds since the epoch. The text is split at dashes, each
 * part is read as a bounded decimal, and the three numbers become a day count that is multiplied
 * by 86400. Arithmetic is done in 128 bits, so range checks can follow the calculation instead of
 * guarding every step.
 */
#include "media/video_details/video_date.h"

#include <limits>
#include <vector>

namespace tv {
namespace {

using Wide = __int128;

// An empty part fails here, and so does a sign with no digits after it.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Digits only after an optional sign, within the range of the type.
std::optional<Wide> parse_decimal(std::string_view s, bool allow_minus, Wide max_value) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || (allow_minus && s[0] == '-'))) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (!all_digits(s)) return std::nullopt;
  Wide value = 0;
  const Wide limit = negative ? max_value + 1 : max_value;
  for (char c : s) {
    value = value * 10 + (c - '0');
    // Checked after each digit, so a very long run of digits stops here before the 128-bit value
    // could overflow.
    if (value > limit) return std::nullopt;
  }
  return negative ? -value : value;
}

// Empty pieces are kept: "2023--14" gives three parts with an empty middle one, which
// parse_decimal then refuses. The views point into the caller's text.
std::vector<std::string_view> split_dashes(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto dash = text.find('-');
    parts.push_back(text.substr(0, dash));
    if (dash == std::string_view::npos) return parts;
    text.remove_prefix(dash + 1);
  }
}

// Days since 1970-01-01 in the proleptic Gregorian calendar. In 128 bits a
// 64-bit year cannot overflow; the day carries over past the month's end.
Wide days_from_civil(Wide year, Wide month, Wide day) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day comes last.
  const Wide y = year - (month <= 2 ? 1 : 0);
  const Wide era = (y >= 0 ? y : y - 399) / 400;
  const Wide yoe = y - era * 400;
  // Days since 1 March: for 14 July the month term is (153 * 4 + 2) / 5 = 122, and 122 + 14 - 1 =
  // 135.
  const Wide doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const Wide doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years hold 146097 days, and 719468 days lie between 1 March of year 0 and 1970-01-01,
  // which therefore comes out as 0.
  return era * 146097 + doe - 719468;
}

}  // namespace

std::optional<std::uint64_t> parse_video_date(std::string_view text) {
  const auto parts = split_dashes(text);
  if (parts.size() != 3) return std::nullopt;
  const auto year = parse_decimal(parts[0], true, std::numeric_limits<std::int64_t>::max());
  const auto month = parse_decimal(parts[1], false, std::numeric_limits<std::uint32_t>::max());
  const auto day = parse_decimal(parts[2], false, std::numeric_limits<std::uint32_t>::max());
  if (!year || !month || !day) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  // "2023-07-14" gives day 19552 and so 1689292800 seconds.
  const Wide days = days_from_civil(*year, *month, *day);
  if (days < 0) return std::nullopt;
  const Wide seconds = days * 86400;
  if (seconds > static_cast<Wide>(std::numeric_limits<std::uint64_t>::max())) return std::nullopt;
  return static_cast<std::uint64_t>(seconds);
}

}  // namespace tv
