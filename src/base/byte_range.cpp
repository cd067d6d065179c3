/*
 * Turns an HTTP Range header into an inclusive pair of byte offsets within a body of known size.
 * The text is trimmed and cut at the first comma, then split at the dash; an empty left side means
 * a suffix length, otherwise the left side is a start position.
 */
#include "base/byte_range.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/unicode.h"

namespace base {

std::optional<ByteRange> parse_byte_range(std::string_view header, std::int64_t size) {
  header = text::trim(header);
  if (header.rfind("bytes=", 0) != 0) return std::nullopt;
  std::string_view spec = header.substr(6);
  if (auto comma = spec.find(','); comma != std::string_view::npos) spec = spec.substr(0, comma);
  spec = text::trim(spec);
  auto dash = spec.find('-');
  if (dash == std::string_view::npos || size <= 0) return std::nullopt;
  // Positions are compared unsigned before any narrowing: a position past
  // the signed range must not wrap to a negative offset.
  const auto usize = static_cast<unsigned long long>(size);
  std::string_view a = spec.substr(0, dash), b = spec.substr(dash + 1);
  if (a.empty()) {
    auto n = parse_uint(b);
    if (!n || *n == 0) return std::nullopt;
    // Clamping to the size keeps the start at zero or above: for size 1000, "-200" gives 800 to
    // 999 and "-5000" gives 0 to 999.
    const auto len = static_cast<std::int64_t>(std::min(*n, usize));
    return ByteRange{size - len, size - 1};
  }
  auto first = parse_uint(a);
  if (!first || *first >= usize) return std::nullopt;
  std::int64_t last = size - 1;
  if (!b.empty()) {
    auto l = parse_uint(b);
    if (!l || *l < *first) return std::nullopt;
    // An end past the body is clamped, not refused: "900-5000" of 1000 bytes gives 900 to 999.
    last = static_cast<std::int64_t>(std::min(*l, usize - 1));
  }
  return ByteRange{static_cast<std::int64_t>(*first), last};
}

}  // namespace base
