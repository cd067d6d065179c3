/*
 * Checks the data record given to the overlay page and the page built around it. Clip parameters
 * and subtitle lines go through `build_overlay_data` into a struct, then through
 * `serialize_overlay_data` into JSON; `startup_script` and `overlay_document` turn such text into
 * HTML. The record tests start from the same builders, which give known values, and alter their
 * own copy. The page tests at the end search the finished document.
 */
#include "render/overlay_data.h"

#include <gtest/gtest.h>

#include <limits>

#include "render/overlay_page.h"

namespace tv::render {
namespace {

// The slots built with this differ in their style id alone, so the id in a record tells which slot
// it came from.
SubtitleParams style(std::string id) {
  SubtitleParams s;
  s.enabled = true;
  s.style = std::move(id);
  // This field, `background_mode` and `line_exit` are filled although the record leaves them out;
  // with a value here, their absence later proves something.
  s.custom_style_id = "custom-1";
  s.vertical_position = 0.2f;
  s.width = 0.8f;
  s.text_align = "center";
  s.font_family = "Arial, sans-serif";
  s.font_weight = 700;
  s.font_size_ratio = 0.08f;
  s.line_height = 1.2f;
  s.letter_spacing = 0.0f;
  s.text_color = "#FFFFFF";
  s.text_transform = "none";
  s.background_opacity = 0.5f;
  s.background_color = "#000000";
  s.background_mode = "text";
  s.background_radius = 12;
  s.outline_color = "#000000";
  s.outline_px = 3;
  s.shadow_type = "off";
  s.shadow_strength = "light";
  s.glow = "off";
  s.glow_size = 0;
  s.line_entrance = "pop";
  s.line_exit = "none";
  s.word_highlight = "color:#E8334A";
  return s;
}

ClipParameters params() {
  // The defaults matter to the byte-exact record: the watermark's position, size, font and opacity
  // are not set below, so a changed default changes the expected text.
  ClipParameters p = default_clip_params();
  p.subtitles.horizontal = style("h");
  p.subtitles.vertical = style("bg");
  p.subtitles.square = style("s");
  // The watermark is switched on for the vertical slot alone, which lets the square test tell the
  // slots apart.
  p.watermarks.vertical.enabled = true;
  p.watermarks.vertical.text = "@me";
  p.text_overlays = {TextOverlay{"t1", "Hi", 10.0, 20.5, 0.05f, "#ffffff"}};
  p.outro = OutroSpec{true, "Bye", 2000};
  p.format = ExportFormat::Vertical;
  return p;
}

// The second word is hidden, yet it must stay in the record with its flag; leaving it out of the
// picture is not the serializer's work.
std::vector<SubtitleLine> lines() {
  return {{{SubtitleWord{1000, 1400, "Hello", false}, SubtitleWord{1400, 1800, "you", true}}}};
}

// Pins the order of the fields and the form of the numbers: a float prints as its short decimal,
// 0.2, a whole one keeps its ".0", as in 86.0, and integers have none. `clip_end_ms` is 0 because
// `build_overlay_data` doesn't fill it; the caller sets it afterwards.
TEST(OverlayData, VerticalRecordIsByteExact) {
  const std::string want =
      R"({"subtitle":{"enabled":true,"style":"bg","vertical_position":0.2,"width":0.8,)"
      R"("text_align":"center","font_family":"Arial, sans-serif","font_weight":700,)"
      R"("font_size_ratio":0.08,"line_height":1.2,"letter_spacing":0.0,"text_color":"#FFFFFF",)"
      R"("text_transform":"none","background_opacity":0.5,"background_color":"#000000",)"
      R"("background_radius":12,"outline_color":"#000000","outline_px":3,"shadow_type":"off",)"
      R"("shadow_strength":"light","glow":"off","glow_size":0,"line_entrance":"pop",)"
      R"("word_highlight":"color:#E8334A"},)"
      R"("watermark":{"enabled":true,"text":"@me","x_pct":86.0,"y_pct":94.0,)"
      R"("font_size_ratio":0.03,"font_family":"Helvetica Neue","opacity":0.7},)"
      R"("text_overlays":[{"id":"t1","text":"Hi","x_pct":10.0,"y_pct":20.5,)"
      R"("font_size_ratio":0.05,"color":"#ffffff"}],)"
      R"("subs":{"lines":[{"words":[{"text":"Hello","start_ms":1000,"end_ms":1400,"hidden":false},)"
      R"({"text":"you","start_ms":1400,"end_ms":1800,"hidden":true}]}]},)"
      R"("debug_timing":false,"outro":{"enabled":true,"text":"Bye","duration_ms":2000},)"
      R"("clip_end_ms":0})";
  EXPECT_EQ(serialize_overlay_data(build_overlay_data(params(), lines())), want);
}

// Without gaps the field is missing altogether, not an empty list. With gaps it holds pairs of
// start and end and stands between the subtitles and the timing flag.
TEST(OverlayData, GapsAppearOnlyWhenPresent) {
  auto d = build_overlay_data(params(), {});
  EXPECT_EQ(serialize_overlay_data(d).find("gaps_ms"), std::string::npos);
  d.gaps_ms = {{100, 200}, {900, 1000}};
  d.clip_end_ms = 5000;
  d.debug_timing = true;
  const auto json = serialize_overlay_data(d);
  EXPECT_NE(json.find(R"("subs":{"lines":[]},"gaps_ms":[[100,200],[900,1000]],)"
                      R"("debug_timing":true,)"),
            std::string::npos)
      << json;
  // The closing brace is part of the search, so this also checks that the field comes last.
  EXPECT_NE(json.find(R"("clip_end_ms":5000})"), std::string::npos);
}

// JSON can't write infinity or NaN, and one such number would make the whole record unreadable.
// The width is a float and the opacity a double, so both types are covered.
TEST(OverlayData, NonFiniteFloatsAreNull) {
  auto p = params();
  p.subtitles.vertical.width = std::numeric_limits<float>::infinity();
  p.watermarks.vertical.opacity = std::numeric_limits<double>::quiet_NaN();
  const auto json = serialize_overlay_data(build_overlay_data(p, {}));
  EXPECT_NE(json.find(R"("width":null)"), std::string::npos);
  EXPECT_NE(json.find(R"("opacity":null)"), std::string::npos);
}

TEST(OverlayData, FormatSlotIsTheParametersFormat) {
  auto p = params();
  p.format = ExportFormat::Square;
  auto d = build_overlay_data(p, {});
  // Both the style and the watermark must come from the square slot; the vertical one would give
  // "bg" and an enabled watermark.
  EXPECT_EQ(d.subtitle.style, "s");
  EXPECT_FALSE(d.watermark.enabled);
  const auto json = serialize_overlay_data(d);
  for (const char* absent : {"custom_style_id", "background_mode", "line_exit"})
    EXPECT_EQ(json.find(absent), std::string::npos) << absent;
}

TEST(OverlayPage, RecordTextCannotEndTheScript) {
  const std::string json = R"({"text":"a </script><script>alert(1)</script> < b"})";
  const std::string doc = overlay_document(startup_script(json));
  // Exactly one script element, closed once.
  EXPECT_EQ(doc.find("</script>"), doc.rfind("</script>"));
  EXPECT_NE(doc.find(R"(a \u003c/script>\u003cscript>alert(1)\u003c/script> \u003c b)"),
            std::string::npos);
  EXPECT_NE(doc.find("window.overlaySetData("), std::string::npos);
  // The first time step must come after the data call, so that the page draws with its data in
  // place.
  EXPECT_NE(doc.find(");\nwindow.setCurrentMs(0);"), std::string::npos);
}

TEST(OverlayPage, DocumentCarriesStylesheetRuntimeAndStage) {
  const std::string doc = overlay_document("");
  // Searching backwards from position 0 can match at the very start and nowhere else.
  EXPECT_EQ(doc.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(doc.find(R"(<meta name="color-scheme" content="light dark">)"), std::string::npos);
  EXPECT_NE(doc.find(R"(<div id="overlay-stage"></div>)"), std::string::npos);
  EXPECT_NE(doc.find(overlay_stylesheet()), std::string::npos);
  EXPECT_NE(doc.find("window.overlaySetData = function"), std::string::npos);
  // The runtime sits in a script element too, so it must not contain the start of a closing tag.
  EXPECT_EQ(std::string(overlay_runtime_script()).find("</"), std::string::npos);
}

}  // namespace
}  // namespace tv::render
