/*
 * Checks how JSON messages about trimming turn into typed values, and how two fractions of a
 * video's length turn into a start and an end in seconds. Reading gives nothing for a message it
 * can't use, but repairs numbers that are merely out of range; the window function in turn always
 * leaves a stretch of some length to cut.
 */
#include "ui/library/trim_messages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tv {
namespace {

TEST(TrimMessages, ReadLeniently) {
  using namespace trim_message;
  struct Case {
    const char* json;
    std::optional<TrimMessage> want;
  };
  // A seek needs a whole number, so 1500.5 and "1500" give nothing, while a range replaces an
  // unusable or missing end by its default, 0 or 1. Numbers beyond the limits are clamped: -4
  // becomes 0, and 1.3 with -0.2 becomes 1 and 0, without being put in order.
  const Case cases[] = {
      {R"({"kind":"trim_seek","ms":1500})", Seek{1500}},
      {R"({"kind":"trim_seek","ms":1500.5})", std::nullopt},
      {R"({"kind":"trim_seek","ms":"1500"})", std::nullopt},
      {R"({"kind":"trim_seek"})", std::nullopt},
      {R"({"kind":"trim_seek","ms":-4})", Seek{0}},
      {R"({"kind":"trim_seek","ms":18446744073709551615})", Seek{9223372036854775807}},
      {R"({"kind":"trim_range","a":1.3,"b":-0.2})", Range{1, 0}},
      {R"({"kind":"trim_range","a":0.25,"b":0.75})", Range{0.25, 0.75}},
      {R"({"kind":"trim_range","a":"x"})", Range{0, 1}},
      {R"({"kind":"trim_range","a":1e300,"b":-1e300})", Range{1, 0}},
      {R"({"kind":"trim_cancel","extra":true})", Cancel{}},
      {R"({"kind":"trim_other"})", std::nullopt},
      {R"({"kind":7})", std::nullopt},
      {R"(["trim_cancel"])", std::nullopt},
  };
  for (const auto& c : cases) {
    auto doc = base::json::parse(c.json);
    // Every document has to parse, so an empty result comes from the reader and not from broken
    // JSON.
    ASSERT_TRUE(doc.ok()) << c.json;
    EXPECT_EQ(read_trim_message(*doc), c.want) << c.json;
  }
}

TEST(TrimMessages, Window) {
  struct Case {
    double a, b, duration, start, end;
  };
  // The fractions are multiplied by the duration: 0.25 and 0.75 of 8 seconds are 2 and 6. Two NaN
  // ends both count as 0, and the shortest length then gives 0 to 0.1.
  const Case cases[] = {
      {0.25, 0.75, 8, 2, 6},
      {0.5, 0.50625, 8, 4, 4.1},  // a 0.05 s range cuts 0.1 s
      {-0.1, 0.5, 8, 0, 4},
      {NAN, NAN, 8, 0, 0.1},
  };
  for (const auto& c : cases) {
    auto [start, end] = trim_window(c.a, c.b, c.duration);
    EXPECT_DOUBLE_EQ(start, c.start) << c.a;
    EXPECT_DOUBLE_EQ(end, c.end) << c.b;
  }
}

}  // namespace
}  // namespace tv
