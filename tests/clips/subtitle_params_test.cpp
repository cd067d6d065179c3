/*
 * Checks how subtitle settings, per-format maps and export format names are read from and written
 * to JSON. Absent subtitle fields are filled from the default preset, unknown keys are skipped,
 * and values of the wrong kind are rejected. A per-format map is stricter: its three slots must be
 * present, though each may be an empty object. Settings that are written and read back must keep
 * the same floats down to the bit.
 */
#include "clips/subtitle_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "clips/overlays.h"
#include "clips/style_catalogue.h"

namespace tv {
namespace {

using base::json::read_record;
using base::json::to_pretty;

TEST(SubtitleParams, ReadsWithCatalogueDefaults) {
  // An empty object is valid and yields the complete default preset, so changing that preset also
  // changes how sparse saved settings read.
  EXPECT_EQ(*read_record<SubtitleParams>("{}"), default_style_params());

  SubtitleParams disabled = default_style_params();
  disabled.enabled = false;
  EXPECT_EQ(*read_record<SubtitleParams>(R"({"enabled": false})"), disabled);

  // Unknown and older key names are skipped whatever they hold.
  SubtitleParams yellow = default_style_params();
  yellow.text_color = "#FFB300";
  EXPECT_EQ(*read_record<SubtitleParams>(
                R"({"fontColor": [1, {"x": null}], "text_color": "#FFB300", "Enabled": 7})"),
            yellow);

  // A whole number is accepted for a float field. The reverse does not hold: 600.0 for font_weight
  // is rejected in the next test.
  auto whole = read_record<SubtitleParams>(R"({"vertical_position": 1, "font_weight": 300})");
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(whole->vertical_position, 1.0f);
  EXPECT_EQ(whole->font_weight, 300u);
}

TEST(SubtitleParams, RejectsWrongKinds) {
  for (const char* text : {
           R"({"font_weight": 600.0})",
           R"({"outline_px": -1})",
           R"({"glow_size": 4294967296})",
           R"({"text_color": null})",
           R"({"enabled": "true"})",
           R"({"width": "0.8"})",
           R"({"style": "a", "style": "b"})",
           R"([])",
           R"({"enabled": true} x)",
       }) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read_record<SubtitleParams>(text).ok());
  }
  // 4294967295 is the largest 32-bit unsigned value; one more is rejected above, so the two cases
  // pin the exact limit.
  EXPECT_TRUE(read_record<SubtitleParams>(R"({"glow_size": 4294967295})").ok());
}

TEST(SubtitleParams, WritesAllKeysAndRoundTripsFloatsBitForBit) {
  SubtitleParams p = default_style_params();
  p.custom_style_id = "";
  // The float right next to 0.08f would collapse into it if the writer used too few digits.
  p.vertical_position = std::nextafter(0.08f, 1.0f);
  p.font_size_ratio = 1.0f / 3.0f;
  p.letter_spacing = -0.02f;
  p.width = 1e-7f;
  const std::string text = to_pretty(p);
  EXPECT_NE(text.find("\"custom_style_id\": \"\""), std::string::npos);
  // The trailing comma shows that the number ends there: 1.3f is written in short form, not as its
  // widened double value 1.2999999523...
  EXPECT_NE(text.find("\"line_height\": 1.3,"), std::string::npos);
  auto back = read_record<SubtitleParams>(text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, p);
  for (auto [a, b] :
       std::vector<std::pair<float, float>>{{back->vertical_position, p.vertical_position},
                                            {back->font_size_ratio, p.font_size_ratio},
                                            {back->width, p.width}}) {
    // Comparing bytes is stricter than ==, which treats 0.0 and -0.0 as equal.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  }
}

TEST(FormatMap, AllThreeSlotsRequired) {
  struct Case {
    const char* text;
    const char* missing;  // nullptr: reads
  };
  // When several slots are absent the first in format order is named, so {} reports "horizontal".
  // Key order and extra keys do not matter.
  for (const Case& c : std::vector<Case>{
           {R"({"horizontal": {}, "vertical": {}})", "square"},
           {R"({"horizontal": {}, "square": {}})", "vertical"},
           {R"({})", "horizontal"},
           {R"({"square": {}, "vertical": {}, "horizontal": {}, "other": 1})", nullptr},
       }) {
    SCOPED_TRACE(c.text);
    // Empty slots suit both types, so one text can test the slot rule for each.
    auto subs = read_record<FormatMap<SubtitleParams>>(c.text);
    auto marks = read_record<FormatMap<Watermark>>(c.text);
    if (!c.missing) {
      EXPECT_TRUE(subs.ok());
      ASSERT_TRUE(marks.ok());
      EXPECT_EQ(marks->square, Watermark{});
      continue;
    }
    ASSERT_FALSE(subs.ok());
    EXPECT_NE(subs.error().message().find(std::string("`") + c.missing + "`"), std::string::npos)
        << subs.error().message();
    EXPECT_FALSE(marks.ok());
  }
}

TEST(FormatMap, SlotsFollowTheFormatOrder) {
  FormatMap<int> m{1, 2, 3};
  EXPECT_EQ(m.slot(ExportFormat::Horizontal), 1);
  EXPECT_EQ(m.slot(ExportFormat::Vertical), 2);
  EXPECT_EQ(m.slot(ExportFormat::Square), 3);
  // slot() gives access to the member itself, so assigning through it changes the map.
  m.slot(ExportFormat::Square) = 9;
  EXPECT_EQ(m.square, 9);
}

// Names must match in exact case, and a number is not accepted in place of a name.
TEST(ExportFormatJson, ExactVariantNames) {
  for (ExportFormat f : kAllExportFormats) {
    const std::string text = base::json::to_compact(f);
    EXPECT_EQ(*read_record<ExportFormat>(text), f);
  }
  auto lower = read_record<ExportFormat>(R"("vertical")");
  ASSERT_FALSE(lower.ok());
  EXPECT_NE(lower.error().message().find("unknown variant"), std::string::npos);
  EXPECT_FALSE(read_record<ExportFormat>("1").ok());
  // Only the optional form is read from null here, giving an empty value.
  EXPECT_EQ(*read_record<std::optional<ExportFormat>>("null"), std::nullopt);
}

}  // namespace
}  // namespace tv
