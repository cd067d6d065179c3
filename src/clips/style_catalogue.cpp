/*
 * Reads the presets document into typed records and flattens a chosen style into the
 * SubtitleParams that clips carry. Parsing descends through the read_json overloads, and
 * load_style_presets keeps the single parsed result that the id lookup and the default lookup
 * share. Each conversion fills a fresh SubtitleParams, so callers can change their copy without
 * touching the catalogue. A compiled-in document that does not parse, or a list without styles,
 * ends the process. The word highlight is packed into one string here and split again by its
 * counterpart.
 */
#include "clips/style_catalogue.h"

#include <cstdlib>
#include <mutex>

#include "base/log.h"

namespace tv {

void read_json(const base::json::Obj& o, Palettes& v) {
  o.req("text", v.text);
  o.req("highlight", v.highlight);
  o.req("background", v.background);
  o.req("outline", v.outline);
}

void read_json(const base::json::Obj& o, Demo& v) {
  o.req("line2Words", v.line2Words);
  o.req("line2Highlight", v.line2Highlight);
}

void read_json(const base::json::Obj& o, TextSpec& v) {
  o.req("font", v.font);
  o.req("weight", v.weight);
  o.req("fontSizeRatio", v.fontSizeRatio);
  o.req("letterSpacing", v.letterSpacing);
  o.req("lineHeight", v.lineHeight);
  o.req("color", v.color);
  o.req("transform", v.transform);
  o.req("textAlign", v.textAlign);
}

void read_json(const base::json::Obj& o, DecorateSpec& v) {
  o.req("bgOpacity", v.bgOpacity);
  o.req("bgColor", v.bgColor);
  o.req("bgMode", v.bgMode);
  o.req("bgRounding", v.bgRounding);
  o.req("outline", v.outline);
  o.req("outlineColor", v.outlineColor);
  o.req("outlinePx", v.outlinePx);
  o.req("shadowType", v.shadowType);
  o.req("shadowStrength", v.shadowStrength);
  o.req("glow", v.glow);
  o.req("glowSize", v.glowSize);
}

void read_json(const base::json::Obj& o, AnimateSpec& v) {
  o.req("lineEntrance", v.lineEntrance);
  o.req("lineExit", v.lineExit);
  o.req("wordHighlightMode", v.wordHighlightMode);
  o.req("wordHighlightColor", v.wordHighlightColor);
}

void read_json(const base::json::Obj& o, LayoutSpec& v) {
  o.req("position", v.position);
  // This key may be absent. The optional then stays empty and style_spec_to_params supplies the
  // position.
  o.opt("verticalPosition", v.verticalPosition);
  o.req("layoutAlign", v.layoutAlign);
  o.req("maxWidth", v.maxWidth);
  o.req("margin", v.margin);
  o.req("padding", v.padding);
  o.req("borderRadius", v.borderRadius);
}

void read_json(const base::json::Obj& o, StyleSpec& v) {
  o.req("id", v.id);
  o.req("name", v.name);
  o.req("category", v.category);
  // An absent key leaves the style unmarked. The field has another name because `default` is a C++
  // keyword.
  o.opt("default", v.is_default);
  // From here on the values are nested objects, each read by the read_json overload for its own
  // type.
  o.req("demo", v.demo);
  o.req("text", v.text);
  o.req("decorate", v.decorate);
  o.req("animate", v.animate);
  o.req("layout", v.layout);
}

void read_json(const base::json::Obj& o, StylePresets& v) {
  o.req("palettes", v.palettes);
  o.req("rainbow", v.rainbow);
  o.req("styles", v.styles);
}

// A bad document comes back as an error here. Treating it as fatal is left to load_style_presets.
base::Result<StylePresets> parse_style_presets(std::string_view text) {
  return base::json::read_record<StylePresets>(text);
}

namespace {

// Because this never returns, callers need no fallback value after it. std::abort skips
// destructors and exit handlers, so the message has to be written first.
[[noreturn]] void fatal(const std::string& message) {
  base::diag_raw(message);
  std::abort();
}

}  // namespace

const StylePresets& load_style_presets() {
  // Function-local static: the first caller parses while other first callers
  // wait, and everyone afterwards reads the same value without locking. Never
  // destroyed: a render job may still read it while the process exits.
  static const StylePresets& presets = *new StylePresets([] {
    auto parsed = parse_style_presets(style_presets_document());
    if (!parsed)
      fatal("subtitle-styles.json failed to parse — the spec is broken: " + parsed.error().chain());
    return std::move(parsed).value();
  }());
  return presets;
}

const StyleSpec& default_style_spec(const StylePresets& presets) {
  if (presets.styles.empty()) fatal("subtitle-styles.json must contain at least one style");
  // The result refers into `presets`, so the caller must keep that object alive and its style list
  // unchanged while using it.
  for (const auto& s : presets.styles)
    if (s.is_default) return s;
  return presets.styles.front();
}

// Percentages become fractions, and the remaining values are copied as they are. The demo, the
// name, the category and the layout's position, alignment, margin, padding and border radius have
// no counterpart in SubtitleParams and are left behind.
SubtitleParams style_spec_to_params(const StyleSpec& preset) {
  SubtitleParams p;
  p.enabled = true;
  p.style = preset.id;
  p.custom_style_id.clear();
  // A preset without a vertical position gets 0.08.
  p.vertical_position = preset.layout.verticalPosition.value_or(0.08f);
  // A maxWidth of 80 becomes 0.8. The cast comes before the division, since integer division would
  // turn every value below 100 into 0.
  p.width = static_cast<float>(preset.layout.maxWidth) / 100.0f;
  p.text_align = preset.text.textAlign;
  // The generic family is the fallback when the named font is not available, as in "Arial,
  // sans-serif".
  p.font_family = preset.text.font + ", sans-serif";
  p.font_weight = preset.text.weight;
  p.font_size_ratio = preset.text.fontSizeRatio;
  p.line_height = preset.text.lineHeight;
  p.letter_spacing = preset.text.letterSpacing;
  p.text_color = preset.text.color;
  p.text_transform = preset.text.transform;
  p.background_opacity = static_cast<float>(preset.decorate.bgOpacity) / 100.0f;
  p.background_color = preset.decorate.bgColor;
  p.background_mode = preset.decorate.bgMode;
  p.background_radius = preset.decorate.bgRounding;
  p.outline_color = preset.decorate.outlineColor;
  // The width comes from outlinePx alone, whatever `outline` says.
  p.outline_px = preset.decorate.outlinePx;
  p.shadow_type = preset.decorate.shadowType;
  p.shadow_strength = preset.decorate.shadowStrength;
  p.glow = preset.decorate.glow;
  p.glow_size = preset.decorate.glowSize;
  p.line_entrance = preset.animate.lineEntrance;
  p.line_exit = preset.animate.lineExit;
  set_word_highlight(p, preset.animate.wordHighlightMode, preset.animate.wordHighlightColor);
  return p;
}

SubtitleParams default_style_params() {
  return style_spec_to_params(default_style_spec(load_style_presets()));
}

SubtitleParams preset_params_for_format(std::string_view preset_id, ExportFormat format) {
  const StylePresets& presets = load_style_presets();
  const StyleSpec* found = nullptr;
  // The first style with the id wins if several share it. An unknown id is not reported, as
  // `found` stays null and the default preset is used.
  for (const auto& s : presets.styles) {
    if (s.id == preset_id) {
      found = &s;
      break;
    }
  }
  SubtitleParams p = style_spec_to_params(found ? *found : default_style_spec(presets));
  // Only the copy is scaled, so a ratio of 0.06 becomes 0.03 for Vertical while Horizontal and
  // Square keep 0.06.
  if (format == ExportFormat::Vertical) p.font_size_ratio *= 0.5f;
  return p;
}

void set_word_highlight(SubtitleParams& params, std::string_view mode, std::string_view colour) {
  // The colour is dropped for "none", so a later split yields white and not the colour passed in.
  if (mode == "none") {
    params.word_highlight = "none";
    return;
  }
  params.word_highlight = std::string(mode) + ":" + std::string(colour);
}

// Only the first colon separates: "a:b:c" gives "a" and "b:c", "a:" gives an empty colour, and
// "none" gives "none" with white.
std::pair<std::string, std::string> parse_word_highlight(std::string_view value) {
  const auto colon = value.find(':');
  if (colon == std::string_view::npos) return {std::string(value), "#FFFFFF"};
  return {std::string(value.substr(0, colon)), std::string(value.substr(colon + 1))};
}

bool same_style_params(const SubtitleParams& a, const SubtitleParams& b) {
  SubtitleParams x = a;
  SubtitleParams y = b;
  // The two ignored fields are made equal in copies and the defaulted operator== does the rest. A
  // field added to SubtitleParams is therefore compared too, and floats must match exactly.
  x.enabled = y.enabled = true;
  x.custom_style_id.clear();
  y.custom_style_id.clear();
  return x == y;
}

}  // namespace tv
