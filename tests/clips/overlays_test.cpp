/*
 * Checks how the watermark, text overlay and outro records are read from JSON, written back and
 * printed for debugging. Reading fills absent keys with defaults and drops unknown ones, but
 * refuses a value of the wrong type; it does not check ranges. Writing puts out every field in a
 * fixed order, so stored text can be compared exactly.
 */
#include "clips/overlays.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tv {
namespace {

using base::json::read_record;
using base::json::to_compact;

TEST(Watermark, AbsentKeysTakeDefaults) {
  EXPECT_EQ(*read_record<Watermark>("{}"), Watermark{});
  Watermark on;
  on.enabled = true;
  EXPECT_EQ(*read_record<Watermark>(R"({"enabled": true})"), on);

  // The JSON has a whole number, 1, for a floating-point field, which is accepted. The unknown
  // "color" key is ignored.
  Watermark opaque;
  opaque.opacity = 1.0;
  EXPECT_EQ(*read_record<Watermark>(R"({"opacity": 1, "color": "#fff"})"), opaque);

  // No range checks on reading.
  auto wild = read_record<Watermark>(R"({"x_pct": 140, "opacity": 3})");
  ASSERT_TRUE(wild.ok());
  EXPECT_EQ(wild->x_pct, 140.0);
  EXPECT_EQ(wild->opacity, 3.0);
}

TEST(Overlays, ReadersRefuseBadValues) {
  // In order: a string for a number, null for a number, the same key twice, a number for a
  // boolean, and a value that is not an object. Each refuses the whole record; none falls back to
  // a default.
  const std::vector<std::pair<const char*, bool>> watermark_cases = {
      {R"({"opacity": "0.5"})", false},
      {R"({"opacity": null})", false},
      {R"({"text": "a", "text": "b"})", false},
      {R"({"enabled": 1})", false},
      {R"("watermark")", false},
  };
  for (const auto& [text, ok] : watermark_cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read_record<Watermark>(text).ok(), ok);
  }
  // The duration must be written as an integer. 2e3 is refused although its value is whole, while
  // -1 passes because its sign is not checked.
  const std::vector<std::pair<const char*, bool>> outro_cases = {
      {R"({"duration_ms": 2000.5})", false},
      {R"({"duration_ms": 2e3})", false},
      {R"({"duration_ms": -1})", true},
      {R"({"text": null})", false},
  };
  for (const auto& [text, ok] : outro_cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read_record<OutroSpec>(text).ok(), ok);
  }
  EXPECT_EQ(read_record<OutroSpec>(R"({"duration_ms": -1})")->duration_ms, -1);
  EXPECT_EQ(*read_record<OutroSpec>("{}"), OutroSpec{});
}

TEST(Overlays, TextOverlayList) {
  auto one = read_record<std::vector<TextOverlay>>("[{}]");
  ASSERT_TRUE(one.ok());
  ASSERT_EQ(one->size(), 1u);
  const TextOverlay& t = one->front();
  EXPECT_EQ(t.id, "");
  EXPECT_EQ(t.text, "New text");
  EXPECT_EQ(t.x_pct, 50.0);
  EXPECT_EQ(t.y_pct, 50.0);
  // Compared with a float literal because the field is a float; the double 0.05 would not be equal
  // to it.
  EXPECT_EQ(t.font_size_ratio, 0.05f);
  EXPECT_EQ(t.color, "#ffffff");
  EXPECT_TRUE(read_record<std::vector<TextOverlay>>("[]")->empty());
  EXPECT_FALSE(read_record<std::vector<TextOverlay>>("{}").ok());
}

TEST(Overlays, WritesEveryFieldInOrderAtItsWidth) {
  Watermark w;
  // Must come out as 0.1. Widened to a double first, it would print as 0.10000000149011612.
  w.font_size_ratio = 0.1f;
  // A whole value in a floating-point field is written with its ".0".
  w.x_pct = 86;
  EXPECT_EQ(to_compact(w), R"({"enabled":false,"text":"@tessarvolde","opacity":0.7,"x_pct":86.0,)"
                           R"("y_pct":94.0,"font_size_ratio":0.1,"font_family":"Helvetica Neue"})");
  EXPECT_EQ(to_compact(TextOverlay{}), R"({"id":"","text":"New text","x_pct":50.0,"y_pct":50.0,)"
                                       R"("font_size_ratio":0.05,"color":"#ffffff"})");
  EXPECT_EQ(to_compact(OutroSpec{}), R"({"enabled":false,"text":"","duration_ms":1500})");

  // An extra key read in is not written back.
  EXPECT_EQ(to_compact(*read_record<Watermark>(R"({"color": "red"})")), to_compact(Watermark{}));
}

TEST(Overlays, DebugText) {
  Watermark w;
  // The quote has to come out escaped in the debug text.
  w.text = "a\"b";
  EXPECT_EQ(debug_string(w),
            "Watermark { enabled: false, text: \"a\\\"b\", opacity: 0.7, x_pct: 86.0, "
            "y_pct: 94.0, font_size_ratio: 0.03, font_family: \"Helvetica Neue\" }");
  const FormatMap<Watermark> m;
  const std::string d = debug_string(m);
  // Only the start and the two later field names are checked, which fixes the order horizontal,
  // vertical, square.
  EXPECT_EQ(d.rfind("FormatMap { horizontal: Watermark { enabled: false", 0), 0u) << d;
  EXPECT_NE(d.find(" }, vertical: Watermark {"), std::string::npos);
  EXPECT_NE(d.find(" }, square: Watermark {"), std::string::npos);
}

}  // namespace
}  // namespace tv
