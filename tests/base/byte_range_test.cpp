/*
 * Parses a Range header against a body size and compares the result with the expected first and
 * last byte, both inclusive. Ends past the body are clamped to it, while a start at or past its
 * end, a reversed range or a malformed header gives no range.
 */
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "base/byte_range.h"

namespace base {
namespace {

TEST(ByteRanges, ParseTheFormsPagesSendAndNothingOutsideTheBody) {
  struct Case {
    const char* header;
    std::int64_t size;
    // A suffix counts from the end: "bytes=-10" of 100 bytes is 90 to 99.
    std::optional<std::pair<std::int64_t, std::int64_t>> want;
  } cases[] = {
      {"bytes=0-", 100, {{0, 99}}},
      {"bytes=10-19", 100, {{10, 19}}},
      {"bytes=90-500", 100, {{90, 99}}},
      {"bytes=-10", 100, {{90, 99}}},
      {"bytes=-500", 100, {{0, 99}}},
      {"bytes=5-5, 10-20", 100, {{5, 5}}},
      {"bytes=100-", 100, std::nullopt},
      {"bytes=20-10", 100, std::nullopt},
      {"bytes=-0", 100, std::nullopt},
      {"bytes=abc-", 100, std::nullopt},
      {"items=0-1", 100, std::nullopt},
      {"bytes=0-", 0, std::nullopt},
      // Positions past the signed 64-bit range once wrapped to negative offsets.
      {"bytes=18446744073709551615-", 100, std::nullopt},
      {"bytes=9223372036854775808-", 100, std::nullopt},
      {"bytes=0-18446744073709551615", 100, {{0, 99}}},
      {"bytes=5-9223372036854775808", 100, {{5, 99}}},
      {"bytes=-18446744073709551615", 100, {{0, 99}}},
  };
  for (const auto& c : cases) {
    auto r = parse_byte_range(c.header, c.size);
    // An assertion, so that c.want is read below only when both sides hold a range.
    ASSERT_EQ(r.has_value(), c.want.has_value()) << c.header;
    if (r) {
      EXPECT_EQ(r->first, c.want->first) << c.header;
      EXPECT_EQ(r->last, c.want->second) << c.header;
    }
  }
}

}  // namespace
}  // namespace base
