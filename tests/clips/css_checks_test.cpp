// The checks on synced strings before they reach inline CSS, and the look
// the samples draw when a field fails: the preset's own value, field by field.
#include "clips/css_checks.h"

#include <gtest/gtest.h>

#include "clips/export_format.h"
#include "clips/style_catalogue.h"

namespace tv {
namespace {

TEST(CssChecks, Colours) {
  // Hex colours pass with three, six or eight digits in either letter case, and names pass in
  // lower or mixed case.
  for (const char* good : {"#fff", "#FFB300", "#ffb30080", "white", "DarkSlateGray"})
    EXPECT_TRUE(is_css_colour(good)) << good;
  // Four, five, seven and nine hex digits all fail, as does a lone "#". One trailing space or one
  // non-ASCII letter is enough to refuse a name, and the last entry is a run of 33 letters.
  for (const char* bad : {"", "#", "#ff", "#ffff", "#fffff", "#fffffff", "#fffffffff", "#ggg",
                          "red;background:url(x)", "rgb(0,0,0)", "red ", "##fff", "r\xc3\xa9" "d",
                          "abcdefghijklmnopqrstuvwxyzabcdefg"})
    EXPECT_FALSE(is_css_colour(bad)) << bad;
}

TEST(CssChecks, FontFamilies) {
  for (const char* good : {"Arial", "Helvetica Neue, sans-serif", "\"Courier New\", monospace",
                           "'Noto Sans 2', Arial"})
    EXPECT_TRUE(is_css_font_family(good)) << good;
  // A list holding nothing but spaces and commas names no family, so it fails like the empty text.
  // A quote must be closed by the same kind of quote.
  for (const char* bad : {"", "  ", ", ,", "Arial;color:red", "\"Arial", "'Arial\"", "Arial}",
                          "Arial<b>", "Ari\nal", "url(x)"})
    EXPECT_FALSE(is_css_font_family(bad)) << bad;
}

TEST(CssChecks, AFailingFieldTakesThePresetsValueAndTheOthersStay) {
  const SubtitleParams preset = preset_params_for_format("stamp", ExportFormat::Vertical);
  // The look starts as a copy of the preset, so a field that differs later was changed by this
  // test.
  SubtitleParams look = preset;
  look.text_color = "#123456";
  look.outline_color = "red";
  look.font_family = "Georgia, sans-serif";
  EXPECT_EQ(drawable_look(look), look) << "valid values are kept";

  look.text_align = "center;x:y";
  look.text_transform = "lowercase";
  look.text_color = "#12345";
  look.outline_color = "red}";
  look.font_family = "Georgia\";";
  // This value joins a mode and a colour with a colon. Only the part after the colon is bad, so
  // "color" is kept and the preset's colour is put behind it.
  look.word_highlight = "color:#FFF;x";
  const SubtitleParams drawn = drawable_look(look);
  EXPECT_EQ(drawn.text_align, preset.text_align);
  EXPECT_EQ(drawn.text_transform, preset.text_transform);
  EXPECT_EQ(drawn.text_color, preset.text_color);
  EXPECT_EQ(drawn.outline_color, preset.outline_color);
  EXPECT_EQ(drawn.font_family, preset.font_family);
  EXPECT_EQ(drawn.word_highlight, "color:" + parse_word_highlight(preset.word_highlight).second)
      << "the mode stays, the colour is the preset's";
  EXPECT_EQ(drawn.font_size_ratio, preset.font_size_ratio) << "numbers are not touched";
}

TEST(CssChecks, OverlayColourAndWatermarkFontFallBackToTheDefaults) {
  EXPECT_EQ(drawable_overlay_colour("#ff0000"), "#ff0000");
  // The valid start "red" does not rescue the value: the text is judged whole and replaced whole.
  EXPECT_EQ(drawable_overlay_colour("red;x"), "#ffffff");
  EXPECT_EQ(drawable_watermark_font("Georgia"), "Georgia");
  EXPECT_EQ(drawable_watermark_font("Georgia;color:red"), "Helvetica Neue");
}

}  // namespace
}  // namespace tv
