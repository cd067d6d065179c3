/*
 * Converts stored overlay, watermark and outro values to what their fields show and typed text
 * back to stored values, and picks ids for new overlays. The whole-number fields end in saturate,
 * because casting a double outside the 32-bit range is undefined. Typed text is parsed first and
 * then clamped to the range that may be stored; text that does not parse gives nothing, which lets
 * the caller leave the stored value alone.
 */
#include "ui/editor/assets/assets_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "ui/editor/number_fields.h"

namespace tv {

namespace {

// Not-a-number compares false with both limits, so it must be caught first or it would reach the
// cast.
std::int32_t saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// A decimal number as written without leading zeros ("0" for zero).
std::string_view significant(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// Needs digits without leading zeros: then the longer number is the larger ("9" before "10"), and
// at equal length text order is numeric order.
bool less_number(std::string_view a, std::string_view b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Adds with a carry from the right: "199" becomes "200".
std::string plus_one(std::string digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return digits;
    }
    *it = '0';
  }
  // Only nines, or no digits, get here: "99" has become "00" and turns into "100".
  return "1" + digits;
}

}  // namespace

std::int32_t opacity_percent(double opacity) { return saturate(std::trunc(opacity * 100.0 + 1e-9)); }

std::string next_overlay_id(const std::vector<TextOverlay>& overlays) {
  std::string largest = "0";
  for (const TextOverlay& o : overlays) {
    std::string_view id = o.id;
    if (!id.starts_with("ov-")) continue;
    id.remove_prefix(3);
    if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const std::string_view n = significant(id);
    if (less_number(largest, n)) largest = std::string(n);
  }
  return "ov-" + plus_one(largest);
}

std::int32_t position_field(double pct) { return saturate(std::trunc(pct)); }

std::int32_t size_field(float ratio) { return saturate(std::round(static_cast<double>(ratio * 100.0f))); }

std::optional<float> size_ratio_from_text(std::string_view text) {
  const auto v = parse_float_field<float>(text);
  if (!v || std::isnan(*v)) return std::nullopt;
  return std::clamp(*v / 100.0f, 0.01f, 0.4f);
}

std::string duration_text(std::int64_t duration_ms) {
  const double tenths = std::round(static_cast<double>(duration_ms) / 1000.0 * 10.0);
  return fmt::format("{}", tenths / 10.0);
}

std::optional<std::int64_t> duration_ms_from_text(std::string_view text) {
  const auto v = parse_float_field<double>(text);
  if (!v || std::isnan(*v)) return std::nullopt;
  // Clamping before the cast keeps a huge number from overflowing it; 9 gives 5000.
  return static_cast<std::int64_t>(std::trunc(std::clamp(*v, 0.3, 5.0) * 1000.0));
}

}  // namespace tv
