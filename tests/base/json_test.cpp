/*
 * Fixes the exact bytes the JSON layer writes and the input it accepts or refuses. Records join in
 * through free read_json and write_json functions: to_pretty and to_compact drive the writing
 * half, read_record the reading half. Sample, Inner and Nested have both halves, so their tests
 * can go from text to record and back, while Counts can only be read. Untyped documents go through
 * parse into Json values instead. Expected texts are compared whole, so a change in key order,
 * spacing or number format fails here.
 */
#include "base/json.h"
#include "base/json_last_key_wins.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/unicode.h"

namespace {

using base::json::Json;

// A record shaped like the stored ones: scalars of each width, a nested
// record, lists, an optional written as null and a free object.
struct Inner {
  std::string name;
  std::vector<int> ids;
};

struct Sample {
  std::int32_t count = 0;
  float scale = 0;
  double seconds = 0;
  bool enabled = false;
  Inner inner;
  std::vector<std::string> tags;
  std::map<std::string, Json> extra;
  // Left empty by sample(), so the written record must still show the key, with null as its value.
  std::optional<std::int64_t> limit;
};

// A missing name is an error, while missing ids leave the list as the record's default made it.
void read_json(const base::json::Obj& o, Inner& r) {
  o.req("name", r.name);
  o.opt("ids", r.ids);
}

void write_json(base::json::Writer& w, const Inner& r) {
  w.begin_object();
  w.field("name", r.name);
  w.field("ids", r.ids);
  w.end_object();
}

void read_json(const base::json::Obj& o, Sample& r) {
  o.req("count", r.count);
  o.opt("scale", r.scale);
  o.opt("seconds", r.seconds);
  o.opt("enabled", r.enabled);
  o.opt("inner", r.inner);
  o.opt("tags", r.tags);
  o.opt("extra", r.extra);
  o.opt("limit", r.limit);
}

// The order of these calls is the order of the keys in the output, and the byte-exact tests below
// depend on it.
void write_json(base::json::Writer& w, const Sample& r) {
  w.begin_object();
  // Declaration order, deliberately not alphabetical.
  w.field("count", r.count);
  w.field("scale", r.scale);
  w.field("seconds", r.seconds);
  w.field("enabled", r.enabled);
  w.field("inner", r.inner);
  w.field("tags", r.tags);
  w.field("extra", r.extra);
  w.field("limit", r.limit);
  w.end_object();
}

// Each value provokes a formatting choice: 0.08f must print at float width (as a double it would
// start 0.0799999982), 86.0 must keep its ".0", the quotes need escaping, and the tags are out of
// order to show that lists are not sorted.
Sample sample() {
  Sample s;
  s.count = 3;
  s.scale = 0.08f;
  s.seconds = 86.0;
  s.enabled = true;
  s.inner = Inner{"clip \"one\"", {}};
  s.tags = {"b", "a"};
  // Given out of order on purpose: the map sorts by byte, so the output has Mid, alpha, zeta,
  // since capitals come before small letters.
  s.extra = {{"zeta", Json(1)}, {"alpha", Json::object()}, {"Mid", Json::array({1.5, "x"})}};
  return s;
}

TEST(JsonWrite, PrettyRecordIsByteExact) {
  const std::string expected =
      "{\n"
      "  \"count\": 3,\n"
      "  \"scale\": 0.08,\n"
      "  \"seconds\": 86.0,\n"
      "  \"enabled\": true,\n"
      "  \"inner\": {\n"
      "    \"name\": \"clip \\\"one\\\"\",\n"
      "    \"ids\": []\n"
      "  },\n"
      "  \"tags\": [\n"
      "    \"b\",\n"
      "    \"a\"\n"
      "  ],\n"
      "  \"extra\": {\n"
      "    \"Mid\": [\n"
      "      1.5,\n"
      "      \"x\"\n"
      "    ],\n"
      "    \"alpha\": {},\n"
      "    \"zeta\": 1\n"
      "  },\n"
      "  \"limit\": null\n"
      "}";
  // The expected text has no newline after the last brace, and empty containers stay on one line
  // as [] and {}.
  EXPECT_EQ(base::json::to_pretty(sample()), expected);
}

TEST(JsonWrite, CompactRecordIsByteExact) {
  EXPECT_EQ(base::json::to_compact(sample()),
            R"({"count":3,"scale":0.08,"seconds":86.0,"enabled":true,)"
            R"("inner":{"name":"clip \"one\"","ids":[]},"tags":["b","a"],)"
            R"("extra":{"Mid":[1.5,"x"],"alpha":{},"zeta":1},"limit":null})");
}

TEST(JsonWrite, EmptyContainersAtTopLevel) {
  EXPECT_EQ(base::json::to_pretty(std::vector<int>{}), "[]");
  EXPECT_EQ(base::json::to_pretty(std::map<std::string, int>{}), "{}");
  // The outer list is not empty, so it is still broken over lines although both of its elements
  // are.
  EXPECT_EQ(base::json::to_pretty(std::vector<std::vector<int>>{{}, {}}), "[\n  [],\n  []\n]");
}

TEST(JsonWrite, RecordRoundTripsByteForByte) {
  const std::string first = base::json::to_pretty(sample());
  // Reading has to restore the null limit as an empty optional and keep 1 and 1.5 in extra as
  // different kinds of number, or the second writing would differ from the first.
  auto back = base::json::read_record<Sample>(first);
  ASSERT_TRUE(back.ok()) << back.error().chain();
  EXPECT_EQ(back->scale, 0.08f);
  EXPECT_EQ(back->inner.name, "clip \"one\"");
  EXPECT_EQ(base::json::to_pretty(*back), first);
}

TEST(JsonWrite, UntypedValuesSortKeysByByteAndKeepNumberKinds) {
  // Bytes decide the order: B (0x42) before a (0x61), and é last because its UTF-8 form starts
  // with 0xC3. 18446744073709551615 is the largest unsigned 64-bit value, which a signed integer
  // or a double could not hold exactly. 1e3 was written as a float, so it comes back as 1000.0 and
  // not 1000.
  auto j = base::json::parse(
      R"({"b":1,"a":{"é":-3,"Z":2.5,"z":1e3},"B":[true,null,18446744073709551615]})");
  ASSERT_TRUE(j.ok());
  EXPECT_EQ(base::json::to_compact(*j),
            R"({"B":[true,null,18446744073709551615],"a":{"Z":2.5,"z":1000.0,"é":-3},"b":1})");
}

TEST(JsonWrite, NonFiniteNumbersWriteNull) {
  // The writer is driven directly here, because JSON text has no spelling for these values and
  // none could be parsed into a document first.
  base::json::Writer w(base::json::Style::Compact);
  w.begin_array();
  w.value(std::numeric_limits<float>::quiet_NaN());
  w.value(std::numeric_limits<double>::infinity());
  w.value(-std::numeric_limits<float>::infinity());
  w.end_array();
  EXPECT_EQ(w.str(), "[null,null,null]");
}

struct FloatCase {
  double value;
  const char* f64;
  const char* f32;  // the same value rounded to float
};

TEST(JsonWrite, FloatsInShortestRoundTripFormAtTheirWidth) {
  // The two widths switch to an exponent at different sizes. Upwards, a double is still plain at
  // 1e15 and changes by 1e16, a float is plain at 1e12 and changes by 1e13. Downwards, a double is
  // plain at 0.00001 and a float one step further, at 0.000001. Negative zero keeps its sign.
  const FloatCase cases[] = {
      {0.08, "0.08", "0.08"},
      {1.0, "1.0", "1.0"},
      {86.0, "86.0", "86.0"},
      {0.0, "0.0", "0.0"},
      {-0.0, "-0.0", "-0.0"},
      {-2.5, "-2.5", "-2.5"},
      {0.3, "0.3", "0.3"},
      {1234.5, "1234.5", "1234.5"},
      {16777216.0, "16777216.0", "16777216.0"},
      // Plain integer digits up to the width's limit, then an exponent.
      {1e12, "1000000000000.0", "1000000000000.0"},
      {1e13, "10000000000000.0", "1e13"},
      {1e15, "1000000000000000.0", "1e15"},
      {1e16, "1e16", "1e16"},
      {1e20, "1e20", "1e20"},
      {1.234e33, "1.234e33", "1.234e33"},
      // Leading zeros down to the width's limit, then an exponent.
      {0.00001, "0.00001", "0.00001"},
      {0.000001, "1e-6", "0.000001"},
      {1e-7, "1e-7", "1e-7"},
      {1.5e-7, "1.5e-7", "1.5e-7"},
      {12.34, "12.34", "12.34"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::json::format_f64(c.value), c.f64) << c.f64;
    // The cast rounds to the nearest float first, so the digits have to be the shortest that
    // identify that float, not the double.
    EXPECT_EQ(base::json::format_f32(static_cast<float>(c.value)), c.f32) << c.f32;
  }
}

TEST(JsonWrite, ExtremeFloats) {
  EXPECT_EQ(base::json::format_f64(5e-324), "5e-324");
  EXPECT_EQ(base::json::format_f64(std::numeric_limits<double>::max()), "1.7976931348623157e308");
  // The double sum is not the double nearest to 0.3, so it needs all 17 digits. The float sum
  // further down rounds to the same float as 0.3 and prints as just that.
  EXPECT_EQ(base::json::format_f64(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(base::json::format_f64(123456789012345680.0), "1.2345678901234568e17");
  EXPECT_EQ(base::json::format_f32(std::numeric_limits<float>::max()), "3.4028235e38");
  EXPECT_EQ(base::json::format_f32(std::numeric_limits<float>::denorm_min()), "1e-45");
  EXPECT_EQ(base::json::format_f32(0.1f + 0.2f), "0.3");
  EXPECT_EQ(base::json::format_f32(1.0f / 3.0f), "0.33333334");
}

TEST(JsonWrite, QuoteEscapes) {
  // The string with control bytes is given its length, 3, because its NUL would otherwise end it
  // early. Slash and 0x7f pass through unescaped. A stray 0xff becomes U+FFFD (EF BF BD), and the
  // cut-off sequence e2 82 becomes one such character, not two.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
      {"a/b", "\"a/b\""},
      {"héllo ✓ 👍", "\"héllo ✓ 👍\""},
      {"\x7f", "\"\x7f\""},
      {"bad \xff byte", "\"bad \xEF\xBF\xBD byte\""},
      {"cut \xe2\x82", "\"cut \xEF\xBF\xBD\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base::json::quote(in), out) << out;
}

// The literal's value is JSON text again: decoding the literal and then that
// text must give back the strings of the original text, whatever they hold.
TEST(JsonWrite, QuoteAsciiJsonKeepsStringsThroughBothDecodes) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(["plain",1])", R"("[\"plain\",1]")"},
      {R"(["a\"b\\c"])", R"("[\"a\\\"b\\\\c\"]")"},
      {"[\"h\xC3\xA9 \xE2\x96\xB6\"]", R"("[\"h\\u00e9 \\u25b6\"]")"},
      {"[\"\xF0\x9F\x91\x8D\"]", R"("[\"\\ud83d\\udc4d\"]")"},
      {"[\"bad \xff\"]", R"("[\"bad \\ufffd\"]")"},
      {"[\"cut \xe2\x82\"]", R"("[\"cut \\ufffd\"]")"},
  };
  for (const auto& [in, out] : cases) {
    const std::string literal = base::json::quote_ascii_json(in);
    EXPECT_EQ(literal, out) << in;
    // The cast matters: where char is signed, a byte of 0x80 or more is negative and would pass
    // the comparison.
    EXPECT_TRUE(std::all_of(literal.begin(), literal.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << literal;
    const auto value = base::json::parse(literal);
    ASSERT_TRUE(value && value->is_string()) << literal;
    const auto inner = base::json::parse(value->get<std::string>());
    ASSERT_TRUE(inner) << value->get<std::string>();
    // parse refuses invalid UTF-8, so the input is repaired first. The bad bytes then compare as
    // U+FFFD on both sides.
    EXPECT_EQ(*inner, *base::json::parse(base::text::lossy_utf8(in))) << in;
  }
}

TEST(JsonParse, RefusesMalformedDocuments) {
  // Duplicate keys are refused at every depth tried here, even when both values are equal, as with
  // the two "c":1 entries.
  const char* cases[] = {
      R"({"a":1,"a":2})",
      R"({"x":{"k":true,"k":false}})",
      R"([{"a":1},{"b":{"c":1,"c":1}}])",
      R"({} x)",
      R"({}{})",
      R"([1,])",
      R"({"a":1,})",
      "{\"a\":\"\xff\"}",
      "",
      "// comment\n{}",
  };
  for (const char* text : cases) EXPECT_FALSE(base::json::parse(text).ok()) << text;
}

TEST(JsonParse, LastKeyWinsKeepsTheLastOccurrenceAndTheOtherRefusals) {
  // The rule holds inside nested objects as well: a ends as 2 and k as false.
  auto r = base::json::parse_last_key_wins(R"({"a":1,"x":{"k":true,"k":false},"a":2})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ((*r)["a"], 2);
  EXPECT_EQ((*r)["x"]["k"], false);
  EXPECT_FALSE(base::json::parse_last_key_wins(R"({"a":1} x)").ok());
  // 600 levels are too deep for this entry point too, so tolerating duplicates does not lift the
  // nesting bound.
  EXPECT_FALSE(base::json::parse_last_key_wins(std::string(600, '[') + std::string(600, ']')).ok());
}

TEST(JsonParse, DuplicateKeyErrorNamesTheKey) {
  auto r = base::json::parse(R"({"uuid":"a","uuid":"b"})");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "duplicate key \"uuid\"");
}

TEST(JsonParse, SameKeyInSiblingObjectsIsFine) {
  // The key a occurs in three different objects, one inside another, so keys must be tracked per
  // object. Whitespace around the document is accepted.
  auto r = base::json::parse(" [{\"a\":1},{\"a\":2,\"b\":{\"a\":3}}] \n");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ((*r)[1]["b"]["a"], 3);
}

TEST(JsonParse, NestingIsBounded) {
  // Builds balanced text, for example [[]] for a depth of 2, so that depth is the only reason to
  // refuse it.
  auto nested = [](int depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  EXPECT_TRUE(base::json::parse(nested(512, '[', ']')).ok());
  EXPECT_FALSE(base::json::parse(nested(513, '[', ']')).ok());
  // Far beyond the limit: refused, not a stack overflow.
  EXPECT_FALSE(base::json::parse(nested(200000, '[', ']')).ok());

  std::string objects;
  // Objects count towards the bound as well as arrays.
  for (int i = 0; i < 600; ++i) objects += "{\"a\":";
  objects += "1" + std::string(600, '}');
  EXPECT_FALSE(base::json::parse(objects).ok());
}

// The defaults of n and note differ from zero and empty, so a test can tell a field left alone
// from one that was overwritten.
struct Counts {
  std::int32_t n = 7;
  std::uint16_t small = 0;
  float ratio = 0;
  double seconds = 0;
  std::optional<std::string> note = "kept";
};

void read_json(const base::json::Obj& o, Counts& r) {
  o.opt("n", r.n);
  o.opt("small", r.small);
  o.opt("ratio", r.ratio);
  o.opt("seconds", r.seconds);
  o.opt("note", r.note);
}

TEST(JsonRead, IntegerFieldsTakeOnlyIntegerLiterals) {
  // 1e3 and 600.0 are whole numbers but are refused for how they are written. The range cases lie
  // one step outside the type, such as 65536 for a 16-bit field, and must fail rather than wrap
  // around.
  const char* refused[] = {
      R"({"n":1e3})",       R"({"n":600.0})",      R"({"n":"5"})",         R"({"n":true})",
      R"({"n":null})",      R"({"n":2147483648})", R"({"n":-2147483649})", R"({"small":-1})",
      R"({"small":65536})", R"({"n":[1]})",
  };
  for (const char* text : refused) EXPECT_FALSE(base::json::read_record<Counts>(text).ok()) << text;

  auto r = base::json::read_record<Counts>(R"({"n":-2147483648,"small":65535})");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->n, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(r->small, 65535);
}

TEST(JsonRead, FloatFieldsTakeAnyNumber) {
  auto r = base::json::read_record<Counts>(R"({"ratio":30})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->ratio, 30.0f);

  r = base::json::read_record<Counts>(R"({"ratio":0.08})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->ratio, 0.08f);

  r = base::json::read_record<Counts>(R"({"ratio":-1e-3})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->ratio, -0.001f);

  // Would become infinity, which could never be written back.
  for (const char* out_of_range :
       {R"({"ratio":1e300})", R"({"ratio":1e400})", R"({"ratio":-1e400})", R"({"seconds":1e400})",
        R"({"seconds":-1e309})"})
    EXPECT_FALSE(base::json::read_record<Counts>(out_of_range).ok()) << out_of_range;
  // The same literal is refused for ratio above: the range checked is that of the field, and only
  // a double can hold 1e300.
  EXPECT_EQ(base::json::read_record<Counts>(R"({"seconds":1e300})")->seconds, 1e300);
  EXPECT_FALSE(base::json::read_record<Counts>(R"({"ratio":"1"})").ok());
}

TEST(JsonRead, DefaultsUnknownKeysAndNull) {
  auto r = base::json::read_record<Counts>(R"({"unknown":{"deep":[1,2]},"small":2})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->n, 7);  // absent: the record's default
  EXPECT_EQ(r->small, 2);
  EXPECT_EQ(r->note, "kept");

  // A null empties the optional, whereas the absent key above left "kept" in place. For the plain
  // integer n, null is an error.
  r = base::json::read_record<Counts>(R"({"note":null})");
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->note.has_value());
}

TEST(JsonRead, ErrorsNameTheField) {
  auto missing = base::json::read_record<Sample>(R"({"scale":1})");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "missing field `count`");

  // count is supplied so that its own missing-field error does not come up. The message then gives
  // the path from the outer field to the inner one.
  auto nested = base::json::read_record<Sample>(R"({"count":1,"inner":{"name":null}})");
  ASSERT_FALSE(nested.ok());
  EXPECT_EQ(nested.error().message(), "inner: name: expected a string");

  auto not_object = base::json::read_record<Sample>("[]");
  ASSERT_FALSE(not_object.ok());
  EXPECT_EQ(not_object.error().message(), "expected an object");
}

// Containers of containers and of records, in both directions.
struct Nested {
  std::optional<std::vector<Inner>> items;
  std::vector<std::map<std::string, std::vector<float>>> grid;
};

void read_json(const base::json::Obj& o, Nested& r) {
  o.opt("items", r.items);
  o.opt("grid", r.grid);
}

void write_json(base::json::Writer& w, const Nested& r) {
  w.begin_object();
  w.field("items", r.items);
  w.field("grid", r.grid);
  w.end_object();
}

TEST(JsonRead, NestedContainersOfRecords) {
  // Already in the writer's compact form, with items before grid, no spaces and 1.0 with its
  // fraction, so the output can be compared with the input itself.
  const std::string text = R"({"items":[{"name":"a","ids":[1,2]}],"grid":[{"k":[0.5,1.0]},{}]})";
  auto r = base::json::read_record<Nested>(text);
  ASSERT_TRUE(r.ok()) << r.error().message();
  ASSERT_TRUE(r->items.has_value());
  // The parentheses keep the macro from taking the comma in the braces as the start of another
  // argument.
  EXPECT_EQ((*r->items)[0].ids, (std::vector<int>{1, 2}));
  EXPECT_EQ(base::json::to_compact(*r), text);
}

}  // namespace
