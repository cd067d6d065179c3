#pragma once
// What the trim tool's page script posts, read leniently: anything the page
// sends becomes a known message or nothing, never a fault. And the window a
// confirmed range cuts.

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "base/json.h"

namespace tv {

namespace trim_message {
struct Seek {
  std::int64_t ms = 0;
  bool operator==(const Seek&) const = default;
};
struct Range {
  double a = 0, b = 1;
  bool operator==(const Range&) const = default;
};
struct Cancel {
  bool operator==(const Cancel&) const = default;
};
}  // namespace trim_message
using TrimMessage = std::variant<trim_message::Seek, trim_message::Range, trim_message::Cancel>;

// {"kind": "trim_seek", "ms": <integer>} (a fractional ms is dropped),
// {"kind": "trim_range", "a", "b"} (clamped to 0..1; missing or not a number:
// a = 0, b = 1), {"kind": "trim_cancel"}; nothing for anything else.
std::optional<TrimMessage> read_trim_message(const base::json::Json& message);

// The "ms" of a page message when it is an integer (negative: 0; beyond the
// signed range: the largest); nothing for fractions, other types or none.
std::optional<std::int64_t> page_integer_ms(const base::json::Json& message);

// The seconds a confirmed range (a, b) of `duration_secs` cuts: the start at
// least 0, the end at least 0.1 s after it (NaN start: 0; NaN end: start + 0.1).
std::pair<double, double> trim_window(double a, double b, double duration_secs);

}  // namespace tv
