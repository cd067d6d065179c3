/*
 * Checks the built-in subtitle presets against a hand-written table, first as the parsed document
 * and then as the SubtitleParams made from it. The table rows feed both checks: one walks the
 * parsed styles by index, the other looks each preset up by id and compares the converted fields.
 * The remaining tests cover the palettes, the choice of default preset, scaling by export format,
 * the "mode:colour" highlight string, style comparison and the parser's strictness. A change to a
 * preset therefore has to be made both in the document and in the table here, at the same
 * position.
 */
#include "clips/style_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tv {
namespace {

// The catalogue as the product defines it, one row per preset in document
// order, written out independently of the embedded document.
struct PresetRow {
  // Used twice: as the expected id at this row's index, and as the lookup key for the conversion
  // test.
  const char* id;
  const char* name;
  const char* category;
  // True in the "bg" row only, which is the preset that default_style_params() is expected to
  // return.
  bool is_default;
  std::vector<std::string> line2_words;
  // Stays below the number of line2_words in each row, for example 2 with three words or 0 with
  // four.
  unsigned line2_highlight;
  unsigned weight;
  float font_size_ratio;
  float letter_spacing;
  const char* color;
  const char* transform;
  // A whole percentage here and in the document. Conversion turns it into a fraction, so 100
  // becomes 1.0f.
  unsigned bg_opacity;
  const char* bg_color;
  unsigned bg_rounding;
  const char* outline;
  // "bouncing" and "zoomfun" pair a width of 3 with an outline of "none". Those two rows are what
  // prove that conversion keeps the width when the outline is switched off.
  unsigned outline_px;
  const char* shadow_type;
  const char* shadow_strength;
  const char* glow;
  unsigned glow_size;
  const char* line_entrance;
  const char* highlight_mode;
  // Reaches the converted parameters only when highlight_mode is not "none". Rows without a
  // highlight still need the document's value, because the document test compares it regardless.
  const char* highlight_color;
  unsigned padding;
  // Compared with the document only. "hired" is the one row where it differs from bg_rounding (6
  // against 4), so that row alone would reveal a conversion that took its radius from the wrong
  // field.
  unsigned border_radius;
  // Empty means the document gives no height and conversion falls back to 0.08. Only "zoomfun"
  // sets one, 0.22.
  std::optional<float> vertical_position;
};

// Builds the table once, on the first call, and hands out a reference to it. Row order matters,
// since the document test pairs row i with style i; a new preset must be inserted at its document
// position, not just appended.
const std::vector<PresetRow>& catalogue_rows() {
  static const std::vector<PresetRow> rows = {
      {"outline",
       "Simple highlight",
       "classic",
       false,
       {"clean", "and", "timeless."},
       2,
       700,
       0.08f,
       -0.02f,
       "#FFFFFF",
       "none",
       0,
       "#000000",
       4,
       "thick",
       5,
       "off",
       "light",
       "off",
       0,
       "none",
       "color",
       "#4FC3F7",
       6,
       4,
       std::nullopt},
      {"bouncing",  "Bouncing", "animated", false,  {"words", "that", "pop."},
       2,           700,        0.109f,     -0.02f, "#FFFFFF",
       "none",      0,          "#000000",  4,      "none",
       3,           "hard",     "strong",   "off",  0,
       "pop",       "color",    "#50E3A4",  6,      4,
       std::nullopt},
      {"hired",
       "Highlight Red",
       "classic",
       false,
       {"key", "words", "stand", "out."},
       0,
       700,
       0.08f,
       0.0f,
       "#FFFFFF",
       "none",
       0,
       "#000000",
       4,
       "none",
       0,
       "diffuse",
       "light",
       "off",
       0,
       "none",
       "strong",
       "#E8334A",
       6,
       6,
       std::nullopt},
      {"zoomfun",
       "Zoom Fun",
       "animated",
       false,
       {"zooming", "in", "style!"},
       2,
       700,
       0.091f,
       -0.02f,
       "#FFB300",
       "uppercase",
       0,
       "#000000",
       4,
       "none",
       3,
       "hard",
       "strong",
       "off",
       0,
       "zoom-irregular",
       "none",
       "#FFFFFF",
       6,
       4,
       0.22f},
      {"simple",
       "Simple subtitle",
       "classic",
       false,
       {"just", "plain", "text."},
       2,
       600,
       0.08f,
       0.0f,
       "#FFFFFF",
       "none",
       0,
       "#000000",
       4,
       "none",
       0,
       "diffuse",
       "light",
       "off",
       0,
       "none",
       "none",
       "#FFFFFF",
       6,
       4,
       std::nullopt},
      {"bg",        "Strong Red", "classic", true,  {"bold", "and", "striking."},
       2,           600,          0.08f,     0.0f,  "#FFFFFF",
       "none",      100,          "#000000", 4,     "none",
       0,           "diffuse",    "light",   "off", 0,
       "none",      "color",      "#E8334A", 6,     4,
       std::nullopt},
      {"subtle",
       "Subtle appearance",
       "classic",
       false,
       {"soft", "and", "elegant."},
       2,
       600,
       0.08f,
       0.0f,
       "#FFFFFF",
       "none",
       0,
       "#000000",
       4,
       "none",
       0,
       "off",
       "light",
       "off",
       0,
       "fade-active",
       "none",
       "#FFFFFF",
       6,
       4,
       std::nullopt},
      {"blackwhite",
       "Black on White",
       "classic",
       false,
       {"sharp", "and", "readable."},
       2,
       600,
       0.08f,
       0.0f,
       "#000000",
       "none",
       100,
       "#FFFFFF",
       4,
       "none",
       0,
       "off",
       "light",
       "off",
       0,
       "none",
       "color",
       "#000000",
       6,
       4,
       std::nullopt},
      {"stamp",     "Stamp", "bold",    false, {"loud", "and", "urgent."},
       2,           700,     0.08f,     0.05f, "#FFFFFF",
       "uppercase", 100,     "#E8334A", 2,     "none",
       0,           "off",   "light",   "off", 0,
       "none",      "none",  "#FFFFFF", 10,    2,
       std::nullopt},
      {"neon",      "Neon Blue", "neon",    false, {"glowing", "in", "the", "dark."},
       0,           600,         0.08f,     0.0f,  "#4FC3F7",
       "none",      0,           "#000000", 4,     "none",
       0,           "off",       "light",   "on",  8,
       "none",      "color",     "#E8334A", 6,     4,
       std::nullopt},
      {"rainbow",
       "Rainbow Wave",
       "animated",
       false,
       {"every", "color", "shines."},
       1,
       700,
       0.08f,
       0.0f,
       "#FFFFFF",
       "none",
       0,
       "#000000",
       4,
       "none",
       0,
       "diffuse",
       "light",
       "off",
       0,
       "fade-in",
       "none",
       "#FFFFFF",
       6,
       4,
       std::nullopt},
  };
  return rows;
}

// Compares the parsed document before any conversion, so a failure here points at the document or
// its parser, while a failure only in the conversion test points at the mapping to SubtitleParams.
TEST(StyleCatalogue, DocumentMatchesTheCatalogueTables) {
  const StylePresets& presets = load_style_presets();
  const auto& rows = catalogue_rows();
  // Must stop the test on a mismatch: the loop runs to rows.size() and would index past the end of
  // a shorter styles list.
  ASSERT_EQ(presets.styles.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PresetRow& r = rows[i];
    const StyleSpec& s = presets.styles[i];
    // Adds the preset id to each failure below, which would otherwise show only two differing
    // values.
    SCOPED_TRACE(r.id);
    EXPECT_EQ(s.id, r.id);
    EXPECT_EQ(s.name, r.name);
    EXPECT_EQ(s.category, r.category);
    EXPECT_EQ(s.is_default, r.is_default);
    EXPECT_EQ(s.demo.line2Words, r.line2_words);
    EXPECT_EQ(s.demo.line2Highlight, r.line2_highlight);
    // Values written as literals in this loop are the same for all presets and so have no table
    // column. A preset that departs from one of them needs a new column in PresetRow.
    EXPECT_EQ(s.text.font, "Arial");
    EXPECT_EQ(s.text.weight, r.weight);
    // Float comparisons here are exact, with no tolerance. They hold as long as the document's
    // decimal text reads to the same float as the literal in the row.
    EXPECT_EQ(s.text.fontSizeRatio, r.font_size_ratio);
    EXPECT_EQ(s.text.letterSpacing, r.letter_spacing);
    EXPECT_EQ(s.text.lineHeight, 1.3f);
    EXPECT_EQ(s.text.color, r.color);
    EXPECT_EQ(s.text.transform, r.transform);
    EXPECT_EQ(s.text.textAlign, "center");
    EXPECT_EQ(s.decorate.bgOpacity, r.bg_opacity);
    EXPECT_EQ(s.decorate.bgColor, r.bg_color);
    EXPECT_EQ(s.decorate.bgMode, "text");
    EXPECT_EQ(s.decorate.bgRounding, r.bg_rounding);
    EXPECT_EQ(s.decorate.outline, r.outline);
    EXPECT_EQ(s.decorate.outlineColor, "#000000");
    EXPECT_EQ(s.decorate.outlinePx, r.outline_px);
    EXPECT_EQ(s.decorate.shadowType, r.shadow_type);
    EXPECT_EQ(s.decorate.shadowStrength, r.shadow_strength);
    EXPECT_EQ(s.decorate.glow, r.glow);
    EXPECT_EQ(s.decorate.glowSize, r.glow_size);
    EXPECT_EQ(s.animate.lineEntrance, r.line_entrance);
    EXPECT_EQ(s.animate.lineExit, "none");
    EXPECT_EQ(s.animate.wordHighlightMode, r.highlight_mode);
    EXPECT_EQ(s.animate.wordHighlightColor, r.highlight_color);
    EXPECT_EQ(s.layout.position, "bottom");
    EXPECT_EQ(s.layout.layoutAlign, "center");
    // The document keeps the width as a percentage; after conversion the same 80 is expected as
    // 0.8f.
    EXPECT_EQ(s.layout.maxWidth, 80u);
    EXPECT_EQ(s.layout.margin, 20u);
    EXPECT_EQ(s.layout.padding, r.padding);
    EXPECT_EQ(s.layout.borderRadius, r.border_radius);
    // An empty optional equals only another empty one. Writing 0.08 into a preset that has no
    // height would fail here, although its converted position would stay the same.
    EXPECT_EQ(s.layout.verticalPosition, r.vertical_position);
  }
}

// Vector equality checks length and order as well as content. Order is all that separates the
// text, highlight and rainbow lists, which hold the same six colours.
TEST(StyleCatalogue, DocumentPalettes) {
  const StylePresets& p = load_style_presets();
  using V = std::vector<std::string>;
  // The parentheses around V{...} are needed: the preprocessor does not treat braces as grouping,
  // so the commas would split the list into extra macro arguments.
  EXPECT_EQ(p.palettes.text, (V{"#FFFFFF", "#FFB300", "#F5E6C8", "#4FC3F7", "#50E3A4", "#E8334A"}));
  EXPECT_EQ(p.palettes.highlight,
            (V{"#FFB300", "#E8334A", "#4FC3F7", "#50E3A4", "#FFFFFF", "#F5E6C8"}));
  EXPECT_EQ(p.palettes.background,
            (V{"#000000", "#1A1A2E", "#2A2A2E", "#FFB300", "#4FC3F7", "#E8334A"}));
  EXPECT_EQ(p.palettes.outline,
            (V{"#000000", "#FFFFFF", "#FFB300", "#4FC3F7", "#50E3A4", "#E8334A"}));
  EXPECT_EQ(p.rainbow, (V{"#E8334A", "#FFB300", "#F5E6C8", "#50E3A4", "#4FC3F7", "#FFFFFF"}));
}

// Uses the horizontal format because it leaves the font size unscaled, so the converted ratio can
// be compared directly with the row.
TEST(StyleCatalogue, EveryPresetConvertsFieldByField) {
  for (const PresetRow& r : catalogue_rows()) {
    SCOPED_TRACE(r.id);
    const SubtitleParams p = preset_params_for_format(r.id, ExportFormat::Horizontal);
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.style, r.id);
    EXPECT_EQ(p.custom_style_id, "");
    // "zoomfun" must keep its own 0.22 while the rows with an empty optional get 0.08.
    EXPECT_EQ(p.vertical_position, r.vertical_position.value_or(0.08f));
    EXPECT_EQ(p.width, 0.8f);
    EXPECT_EQ(p.text_align, "center");
    // Conversion appends the generic fallback family to the document's plain "Arial".
    EXPECT_EQ(p.font_family, "Arial, sans-serif");
    EXPECT_EQ(p.font_weight, r.weight);
    EXPECT_EQ(p.font_size_ratio, r.font_size_ratio);
    EXPECT_EQ(p.line_height, 1.3f);
    EXPECT_EQ(p.letter_spacing, r.letter_spacing);
    EXPECT_EQ(p.text_color, r.color);
    EXPECT_EQ(p.text_transform, r.transform);
    // The cast comes before the division. Dividing as unsigned would turn any opacity from 1 to 99
    // into 0.
    EXPECT_EQ(p.background_opacity, static_cast<float>(r.bg_opacity) / 100.0f);
    EXPECT_EQ(p.background_color, r.bg_color);
    EXPECT_EQ(p.background_mode, "text");
    // The corner radius comes from bgRounding, never from the layout's.
    EXPECT_EQ(p.background_radius, r.bg_rounding);
    EXPECT_EQ(p.outline_color, "#000000");
    // The outline width ignores the `outline` switch.
    EXPECT_EQ(p.outline_px, r.outline_px);
    EXPECT_EQ(p.shadow_type, r.shadow_type);
    EXPECT_EQ(p.shadow_strength, r.shadow_strength);
    EXPECT_EQ(p.glow, r.glow);
    EXPECT_EQ(p.glow_size, r.glow_size);
    EXPECT_EQ(p.line_entrance, r.line_entrance);
    EXPECT_EQ(p.line_exit, "none");
    // Builds the combined highlight string by hand: "bouncing" gives "color:#50E3A4", while
    // "zoomfun" gives plain "none" and loses its colour. The std::string wrappers matter, since ==
    // on two char pointers compares addresses and + on them does not compile.
    const std::string expected_highlight =
        std::string(r.highlight_mode) == "none"
            ? "none"
            : std::string(r.highlight_mode) + ":" + r.highlight_color;
    EXPECT_EQ(p.word_highlight, expected_highlight);
  }
}

// Pins the default's main values as literals, so an edit that changes the table and the document
// together still fails here if it moves or alters the default.
TEST(StyleCatalogue, DefaultIsStrongRed) {
  const SubtitleParams d = default_style_params();
  EXPECT_EQ(d.style, "bg");
  EXPECT_TRUE(d.enabled);
  EXPECT_EQ(d.custom_style_id, "");
  EXPECT_EQ(d.font_family, "Arial, sans-serif");
  EXPECT_EQ(d.vertical_position, 0.08f);
  EXPECT_EQ(d.word_highlight, "color:#E8334A");
  EXPECT_EQ(d.font_size_ratio, 0.08f);
}

// Vertical halves the font ratio (0.08 to 0.04) and leaves width and opacity alone; square keeps
// the horizontal size.
TEST(StyleCatalogue, FormatScalingAndUnknownIds) {
  const SubtitleParams v = preset_params_for_format("bg", ExportFormat::Vertical);
  EXPECT_EQ(v.font_size_ratio, 0.04f);
  EXPECT_EQ(v.width, 0.8f);
  EXPECT_EQ(v.background_opacity, 1.0f);
  EXPECT_EQ(preset_params_for_format("bg", ExportFormat::Square).font_size_ratio, 0.08f);
  // Exact comparison is sound because halving a float of this size only changes its exponent and
  // loses no digits.
  EXPECT_EQ(preset_params_for_format("zoomfun", ExportFormat::Vertical).font_size_ratio,
            0.091f * 0.5f);

  // No preset has these ids: the default preset, still scaled for the format.
  for (const char* id : {"", "BG", "bg ", "nope"}) {
    SCOPED_TRACE(id);
    // Compares the whole struct, so the result carries the style "bg" and not the id that was
    // asked for. "BG" and "bg " show that ids match exactly, with no case folding or trimming.
    EXPECT_EQ(preset_params_for_format(id, ExportFormat::Horizontal), default_style_params());
    EXPECT_EQ(preset_params_for_format(id, ExportFormat::Vertical).font_size_ratio, 0.04f);
  }
}

// Covers both directions of the highlight string: splitting it into mode and colour, then writing
// it back.
TEST(StyleCatalogue, WordHighlightEncoding) {
  struct Case {
    const char* value;
    const char* mode;
    const char* colour;
  };
  for (const Case& c : std::vector<Case>{{"color:#4FC3F7", "color", "#4FC3F7"},
                                         {"color", "color", "#FFFFFF"},
                                         {"none", "none", "#FFFFFF"},
                                         {"", "", "#FFFFFF"},
                                         {"a:b:c", "a", "b:c"}}) {
    SCOPED_TRACE(c.value);
    // The split is at the first colon, so "a:b:c" gives "a" and "b:c". Without a colon the whole
    // text is the mode and the colour falls back to white.
    const auto [mode, colour] = parse_word_highlight(c.value);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(colour, c.colour);
  }

  SubtitleParams p;
  // With mode "none" the colour passed in is dropped, which matches how presets without a
  // highlight are converted.
  set_word_highlight(p, "none", "#E8334A");
  EXPECT_EQ(p.word_highlight, "none");
  set_word_highlight(p, "strong", "#E8334A");
  EXPECT_EQ(p.word_highlight, "strong:#E8334A");
  set_word_highlight(p, "color", "");
  EXPECT_EQ(p.word_highlight, "color:");
}

// Two settings count as the same style when the fields that shape the look agree, even if one is
// switched off or linked to a different custom style.
TEST(StyleCatalogue, SameStyleIgnoresEnabledAndCustomId) {
  const SubtitleParams base = default_style_params();
  SubtitleParams off = base;
  off.enabled = false;
  off.custom_style_id = "cs_0000000000000001";
  EXPECT_TRUE(same_style_params(base, off));

  SubtitleParams other_style = base;
  other_style.style = "simple";
  EXPECT_FALSE(same_style_params(base, other_style));
  // Both sides have the style id "bg" but their font ratios are 0.08 and 0.04, so comparing the
  // ids alone would not be enough.
  EXPECT_FALSE(same_style_params(base, preset_params_for_format("bg", ExportFormat::Vertical)));
}

// Makes each bad input by one small edit to the real document, so a rejection can be traced to
// that edit.
TEST(StyleCatalogue, ParserIsStrict) {
  const std::string good(style_presets_document());
  // The untouched document has to parse first; otherwise the bad cases below would be rejected for
  // an unrelated reason and prove nothing.
  ASSERT_TRUE(parse_style_presets(good).ok());

  // Edits a copy and changes only the first match. The search text must agree with the document's
  // spacing and spelling exactly, so reformatting the document makes these lookups fail.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const auto at = s.find(from);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a lambda
    // that returns a string.
    EXPECT_NE(at, std::string::npos) << from;
    // std::string::replace throws when given npos as its position, so a failed search returns the
    // text unchanged after recording the failure.
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
  struct Case {
    const char* what;
    std::string text;
  };
  // The first case swaps a required key for an unknown one. Unknown keys are accepted, as the last
  // check shows, so the rejection comes from the missing textAlign.
  const std::vector<Case> bad = {
      {"missing required key", replace("\"textAlign\": \"center\"", "\"unused\": 1")},
      {"duplicate key",
       replace("\"name\": \"Bouncing\",", "\"name\": \"Bouncing\", \"name\": \"x\",")},
      {"wrong type", replace("\"weight\": 700", "\"weight\": \"700\"")},
      {"fraction in an integer", replace("\"weight\": 700", "\"weight\": 700.5")},
      {"trailing text", good + " x"},
      {"not json", "{"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(parse_style_presets(c.text).ok());
  }

  // The free-text note and other unknown keys are skipped.
  EXPECT_TRUE(parse_style_presets(replace("\"_comment\"", "\"_anything\"")).ok());
}

// Works on its own copy of the presets, so clearing the marks and the list does not disturb the
// ones other tests load.
TEST(StyleCatalogue, DefaultRuleWithoutMarkAndEmptyList) {
  StylePresets presets = load_style_presets();
  for (auto& s : presets.styles) s.is_default = false;
  // With no style marked, the first in document order becomes the default, which makes the order
  // of the list significant.
  EXPECT_EQ(default_style_spec(presets).id, "outline");

  presets.styles.clear();
  // An empty list ends the process instead of returning an error. EXPECT_DEATH runs the call in a
  // child process and matches the text against its error output.
  EXPECT_DEATH(default_style_spec(presets), "must contain at least one style");
}

}  // namespace
}  // namespace tv
