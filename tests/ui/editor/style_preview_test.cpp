// The style samples as strings: the chip's inline style (background box,
// stroke, shadows, background colour parse), the word spans' highlight, the
// two-line card sample, and a synced look whose strings are not plain CSS.
#include "ui/editor/template/style_preview.h"

#include <gtest/gtest.h>

#include <memory>

#include "clips/export_format.h"
#include "clips/style_catalogue.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv {
namespace {

using rx::headless::DomNode;

// A base look for exact string checks. The fields that the chip prints are fixed here, so the
// expected text does not depend on the preset's values, and box, stroke and shadow are off, so
// each test can switch on just the part it examines.
SubtitleParams plain_look() {
  SubtitleParams p = preset_params_for_format("simple", ExportFormat::Horizontal);
  p.text_align = "center";
  p.font_family = "Arial";
  p.font_weight = 700;
  p.line_height = 1.3f;
  p.letter_spacing = -0.02f;
  p.text_transform = "none";
  p.text_color = "#FFFFFF";
  p.background_opacity = 0.0f;
  p.outline_px = 0;
  p.shadow_type = "off";
  p.word_highlight = "color:#FFB300";
  return p;
}

class StylePreviewTest : public ::testing::Test {
 protected:
  // A fresh page per sample.
  DomNode* mount(rx::El el) {
    page_.reset();  // one page at a time
    page_ = std::make_unique<rx::headless::HeadlessHost>();
    page_->mount(std::move(el));
    return page_->dom().root()->children.at(0);
  }
  DomNode* get(std::string_view selector) { return page_->get(selector); }
  std::unique_ptr<rx::headless::HeadlessHost> page_;
};

// With box, stroke and shadow off, the whole string is compared: this pins the order of the
// properties as well as the number formats, such as 20.0px with one decimal.
TEST(StylePreview, ChipStyleAlwaysPart) {
  EXPECT_EQ(chip_style(plain_look(), 20.0f),
            "text-align:center;font-family:Arial;font-size:20.0px;font-weight:700;line-height:1.3;"
            "letter-spacing:-0.02em;text-transform:none;color:#FFFFFF;");
}

TEST(StylePreview, BackgroundBoxFromOpacityAboveOnePercent) {
  SubtitleParams p = plain_look();
  p.background_color = "#1A1A2E";
  p.background_radius = 6;
  // The limit is exclusive: exactly 0.01 draws no box, 0.02 does.
  p.background_opacity = 0.01f;
  EXPECT_EQ(chip_style(p, 17.0f).find("background:"), std::string::npos);
  p.background_opacity = 0.02f;
  // Lengths shrink with the sample's font size: a radius of 6 at 17 px gives 1.7px, which is 6 *
  // 17 / 60. The hex pairs 1A and 2E become 26 and 46.
  EXPECT_NE(chip_style(p, 17.0f).find("background:rgba(26,26,46,0.02);border-radius:1.7px;"
                                      "padding:1.4px 3.7px;box-decoration-break:clone;"
                                      "-webkit-box-decoration-break:clone;"),
            std::string::npos)
      << chip_style(p, 17.0f);
  p.background_opacity = 1.0f;
  EXPECT_NE(chip_style(p, 17.0f).find("rgba(26,26,46,1.00)"), std::string::npos);
}

// Leading # signs are dropped, then exactly six hex digits must remain; everything else gives
// black. In the last case é fills two bytes, so six bytes remain and a check of the length alone
// would let it pass. Its literal is split in two, as otherwise the zeros would be read as part of
// the \x escape.
TEST(StylePreview, BackgroundColourParse) {
  const struct {
    const char* colour;
    std::array<std::uint8_t, 3> rgb;
  } cases[] = {{"#1A1A2E", {26, 26, 46}}, {"##FFB300", {255, 179, 0}}, {"ffb300", {255, 179, 0}},
               {"#FFF", {0, 0, 0}},       {"black", {0, 0, 0}},        {"#FFB30080", {0, 0, 0}},
               {"#FFB30G", {0, 0, 0}},    {"", {0, 0, 0}},             {"#ff\xc3\xa9" "00", {0, 0, 0}}};
  for (const auto& c : cases) EXPECT_EQ(background_rgb(c.colour), c.rgb) << c.colour;
}

TEST(StylePreview, StrokeAndShadows) {
  SubtitleParams p = plain_look();
  p.outline_px = 5;
  p.outline_color = "#000000";
  // The stroke scales with the font size as well: 5 * 17 / 60 is 1.42 and 5 * 20 / 60 is 1.67,
  // both rounded to two decimals.
  EXPECT_NE(chip_style(p, 17.0f).find("-webkit-text-stroke:1.42px #000000;paint-order:stroke fill;"),
            std::string::npos);
  EXPECT_NE(chip_style(p, 20.0f).find("-webkit-text-stroke:1.67px #000000;"), std::string::npos);
  // Strength is matched exactly, so "Strong" with a capital gets the light values. An unknown type
  // such as glow draws no shadow, just like off.
  const struct {
    const char* type;
    const char* strength;
    const char* shadow;  // at 20 px; empty: none
  } cases[] = {{"hard", "strong", "text-shadow:1.40px 1.40px 0 rgba(0,0,0,0.95);"},
               {"hard", "light", "text-shadow:0.80px 0.80px 0 rgba(0,0,0,0.8);"},
               {"hard", "Strong", "text-shadow:0.80px 0.80px 0 rgba(0,0,0,0.8);"},
               {"diffuse", "light", "text-shadow:0 0.60px 3.20px rgba(0,0,0,0.55);"},
               {"diffuse", "strong", "text-shadow:0 1.20px 5.60px rgba(0,0,0,0.78);"},
               {"off", "strong", ""},
               {"glow", "strong", ""}};
  for (const auto& c : cases) {
    SubtitleParams q = plain_look();
    q.shadow_type = c.type;
    q.shadow_strength = c.strength;
    const std::string style = chip_style(q, 20.0f);
    // The shadow is the last part of the string, hence ends_with(). An empty expectation needs its
    // own branch, because every string ends with the empty string.
    if (*c.shadow)
      EXPECT_TRUE(style.ends_with(c.shadow)) << c.type << "/" << c.strength << ": " << style;
    else
      EXPECT_EQ(style.find("text-shadow"), std::string::npos) << c.type;
  }
}

TEST_F(StylePreviewTest, WordSpansCarryTheHighlightOfTheirMode) {
  const std::vector<std::string> words = {"one", "two", "three"};
  // Besides the two drawing modes, the table covers what must not highlight: none, an unknown
  // mode, an index past the last word and no index. A mode without a colour, plain color, falls
  // back to white.
  const struct {
    const char* highlight;
    std::optional<std::size_t> index;
    std::vector<std::string> styles;
  } cases[] = {
      {"color:#FFB300", 1, {"", "color:#FFB300;", ""}},
      {"strong:#E8334A", 2,
       {"", "", "background:#E8334A;color:#FFFFFF;border-radius:0.2em;padding:0 0.15em;"}},
      {"none", 1, {"", "", ""}},
      {"bounce:#FFB300", 1, {"", "", ""}},
      {"color", 0, {"color:#FFFFFF;", "", ""}},
      {"color:#FFB300", 3, {"", "", ""}},
      {"color:#FFB300", std::nullopt, {"", "", ""}},
  };
  for (const auto& c : cases) {
    SubtitleParams p = plain_look();
    p.word_highlight = c.highlight;
    DomNode* chip = mount(styled_words(p, words, c.index, 20.0f));
    ASSERT_TRUE(chip->has_class("sub-style-chip"));
    ASSERT_EQ(chip->children.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string* style = chip->children[i]->attr("style");
      ASSERT_NE(style, nullptr) << "the attribute is there even when empty";
      EXPECT_EQ(*style, c.styles[i]) << c.highlight << " word " << i;
      EXPECT_EQ(rx::headless::text_content(chip->children[i]), words[i]);
    }
  }
}

TEST_F(StylePreviewTest, CardSampleSplitsLineOneAndHighlightsItsLastWord) {
  SubtitleParams p = plain_look();
  // Line one is split at runs of spaces and the outer spaces are dropped, so it yields two words,
  // and the last one is highlighted. Line two takes its highlighted word from the index passed in,
  // here 0.
  DomNode* preview = mount(style_sample_preview(p, "  Neon   Blue ", {"a", "b"}, 0));
  ASSERT_TRUE(preview->has_class("sub-style-preview"));
  DomNode* a = get(".sub-style-line.line-a .sub-style-chip");
  DomNode* b = get(".sub-style-line.line-b .sub-style-chip");
  ASSERT_EQ(a->children.size(), 2u);
  EXPECT_EQ(*a->children[0]->attr("style"), "");
  EXPECT_EQ(*a->children[1]->attr("style"), "color:#FFB300;");
  EXPECT_EQ(*b->children[0]->attr("style"), "color:#FFB300;");
  EXPECT_NE(a->attr("style")->find("font-size:17.0px"), std::string::npos);

  p.word_highlight = "none";
  // An empty line one has no last word to highlight. The chip must still be there, without
  // children.
  mount(style_sample_preview(p, "", {"a"}, 0));
  EXPECT_TRUE(get(".line-a .sub-style-chip")->children.empty()) << "an empty line 1";
}

TEST_F(StylePreviewTest, SyncedStringsThatAreNotPlainCssAreNeverPasted) {
  SubtitleParams p = preset_params_for_format("neon", ExportFormat::Horizontal);
  // Each string begins like a valid value and then tries to add further declarations. Pasted into
  // the style attribute as it stands, it would change more than its own property.
  p.text_color = "red;background-image:url(http://x/)";
  p.font_family = "Arial\";}*{display:none";
  p.text_align = "center;position:fixed";
  p.outline_px = 2;
  p.outline_color = "#000;x:y";
  p.word_highlight = "color:#fff;background:url(x)";
  DomNode* chip = mount(styled_words(p, {"a", "b"}, 1, 20.0f));
  const std::string style = *chip->attr("style");
  // Rejected values are replaced by those of the look's own preset, so the sample keeps a colour
  // and a font and the properties are not simply left out.
  const SubtitleParams preset = preset_params_for_format("neon", ExportFormat::Horizontal);
  for (const char* bad : {"url(", "display:none", "position:fixed", "x:y"})
    EXPECT_EQ(style.find(bad), std::string::npos) << style;
  EXPECT_NE(style.find("color:" + preset.text_color + ";"), std::string::npos) << style;
  EXPECT_NE(style.find("font-family:" + preset.font_family + ";"), std::string::npos) << style;
  // The highlight colour ends up in the word's own style attribute, not in the chip's, so it needs
  // a check of its own.
  EXPECT_EQ(chip->children[1]->attr("style")->find("url("), std::string::npos);
}

}  // namespace
}  // namespace tv
