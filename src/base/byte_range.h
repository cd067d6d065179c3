#pragma once
// HTTP Range headers as the page's media elements send them. Kept apart from
// the asset protocol that serves them so that it can be checked without a
// window.

#include <cstdint>
#include <optional>
#include <string_view>

namespace base {

// A parsed "bytes=a-b" / "bytes=a-" / "bytes=-n" for a body of `size` bytes:
// the inclusive range, always 0 <= first <= last < size, or nothing when
// unsatisfiable. Multiple ranges are not served (the first is used).
struct ByteRange {
  std::int64_t first;
  std::int64_t last;
};
std::optional<ByteRange> parse_byte_range(std::string_view header, std::int64_t size);

}  // namespace base
