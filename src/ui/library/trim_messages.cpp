/*
 * Turns JSON posted by a page into typed trim messages, and a pair of fractions into the seconds
 * to cut. Reading a message goes by its "kind" text, then fetches the fields through small readers
 * that fall back to a default or to nothing. The window arithmetic stands apart and takes plain
 * numbers.
 */
#include "ui/library/trim_messages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace tv {

namespace {

// NaN is tested before the clamp because its comparisons are all false, so std::clamp would hand
// it through. A value of 1.7 becomes 1.0.
double fraction_or(const base::json::Json& message, const char* key, double fallback) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_number()) return fallback;
  const double v = it->get<double>();
  return std::isnan(v) ? fallback : std::clamp(v, 0.0, 1.0);
}

}  // namespace

std::optional<std::int64_t> page_integer_ms(const base::json::Json& message) {
  auto it = message.find("ms");
  if (it == message.end()) return std::nullopt;
  // Integers beyond the signed range arrive unsigned: the largest seek then.
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(u, std::numeric_limits<std::int64_t>::max()));
  }
  if (it->is_number_integer()) return std::max<std::int64_t>(it->get<std::int64_t>(), 0);
  return std::nullopt;
}

std::optional<TrimMessage> read_trim_message(const base::json::Json& message) {
  if (!message.is_object()) return std::nullopt;
  auto kind = message.find("kind");
  if (kind == message.end() || !kind->is_string()) return std::nullopt;
  const auto& k = kind->get_ref<const std::string&>();
  if (k == "trim_seek") {
    if (auto ms = page_integer_ms(message)) return trim_message::Seek{*ms};
    return std::nullopt;
  }
  if (k == "trim_range")
    return trim_message::Range{fraction_or(message, "a", 0.0), fraction_or(message, "b", 1.0)};
  if (k == "trim_cancel") return trim_message::Cancel{};
  return std::nullopt;
}

std::pair<double, double> trim_window(double a, double b, double duration_secs) {
  double start = a * duration_secs;
  start = std::isnan(start) ? 0.0 : std::max(start, 0.0);
  double end = b * duration_secs;
  // With a = 0.5, b = 0.2 and 10 seconds, start is 5.0 and end would be 2.0, so it is raised to
  // 5.1.
  end = std::isnan(end) ? start + 0.1 : std::max(end, start + 0.1);
  return {start, end};
}

}  // namespace tv
