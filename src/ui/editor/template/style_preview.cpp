/*
 * Draws sample words with a subtitle look as inline CSS. style_sample_preview splits its first
 * line into words and passes both lines to styled_words, which takes the stored look through
 * drawable_look before any of its strings reach the CSS. The chip's own style then comes from
 * chip_style, which adds background, outline and shadow only where the look has them.
 */
#include "ui/editor/template/style_preview.h"

#include <fmt/format.h>

#include "base/unicode.h"
#include "clips/css_checks.h"
#include "clips/style_catalogue.h"
#include "reactive/reactive.h"

namespace tv {

using rx::el;

namespace {

// Gives -1 for a character that is no hexadecimal digit, which background_rgb turns into black.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Offsets and blur are fractions of the font size, so the shadow keeps its proportions: a strong
// hard shadow at 17 px is moved 0.07 * 17 = 1.19 px each way. Any other type gives "none", which
// chip_style tests for to leave the property out.
std::string shadow_value(const SubtitleParams& look, float s) {
  const bool strong = look.shadow_strength == "strong";
  if (look.shadow_type == "hard") {
    const float d = (strong ? 0.07f : 0.04f) * s;
    return fmt::format("{:.2f}px {:.2f}px 0 rgba(0,0,0,{})", d, d, strong ? 0.95 : 0.8);
  }
  if (look.shadow_type == "diffuse") {
    const float y = (strong ? 0.06f : 0.03f) * s;
    const float b = (strong ? 0.28f : 0.16f) * s;
    return fmt::format("0 {:.2f}px {:.2f}px rgba(0,0,0,{})", y, b, strong ? 0.78 : 0.55);
  }
  return "none";
}

}  // namespace

std::array<std::uint8_t, 3> background_rgb(std::string_view colour) {
  while (colour.starts_with('#')) colour.remove_prefix(1);
  // With the length fixed at six, the loop's highest index, 2 * 2 + 1 = 5, stays inside the text.
  // "1a2B3c" gives 26, 43 and 60.
  if (colour.size() != 6) return {0, 0, 0};
  std::array<std::uint8_t, 3> rgb{};
  for (std::size_t i = 0; i < 3; ++i) {
    const int hi = hex_value(colour[2 * i]);
    const int lo = hex_value(colour[2 * i + 1]);
    if (hi < 0 || lo < 0) return {0, 0, 0};
    rgb[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return rgb;
}

// Pastes the look's strings into the CSS as they are, so the caller must pass a look that has been
// through drawable_look, as styled_words does.
std::string chip_style(const SubtitleParams& look, float s) {
  // Radius and outline are stored for a 60 px font and scaled down from there: a radius of 12 at
  // 17 px becomes 3.4 px.
  const float u = s / 60.0f;
  std::string out = fmt::format(
      "text-align:{};font-family:{};font-size:{:.1f}px;font-weight:{};line-height:{};"
      "letter-spacing:{}em;text-transform:{};color:{};",
      look.text_align, look.font_family, s, look.font_weight, look.line_height, look.letter_spacing,
      look.text_transform, look.text_color);
  if (look.background_opacity > 0.01f) {
    const auto [r, g, b] = background_rgb(look.background_color);
    out += fmt::format(
        "background:rgba({},{},{},{:.2f});border-radius:{:.1f}px;padding:{:.1f}px {:.1f}px;"
        "box-decoration-break:clone;-webkit-box-decoration-break:clone;",
        r, g, b, look.background_opacity, static_cast<float>(look.background_radius) * u, 0.08f * s,
        0.22f * s);
  }
  if (look.outline_px != 0)
    out += fmt::format("-webkit-text-stroke:{:.2f}px {};paint-order:stroke fill;",
                       static_cast<float>(look.outline_px) * u, look.outline_color);
  const std::string shadow = shadow_value(look, s);
  if (shadow != "none") out += fmt::format("text-shadow:{};", shadow);
  return out;
}

rx::El styled_words(const SubtitleParams& stored, const std::vector<std::string>& words,
                    std::optional<std::size_t> highlight, float size_px) {
  const SubtitleParams look = drawable_look(stored);
  // Read from the drawable look, not the stored one, because the colour is pasted into the word's
  // style below. A mode other than "color" or "strong" leaves the highlighted word plain.
  const auto [mode, colour] = parse_word_highlight(look.word_highlight);
  std::vector<rx::El> spans;
  spans.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string style;
    if (highlight && *highlight == i) {
      if (mode == "color")
        style = fmt::format("color:{};", colour);
      else if (mode == "strong")
        style = fmt::format("background:{};color:{};border-radius:0.2em;padding:0 0.15em;", colour,
                            look.text_color);
    }
    spans.push_back(el("span").cls("sub-style-word").style(style).text(words[i]));
  }
  return el("div").cls("sub-style-chip").style(chip_style(look, size_px)).children_list(std::move(spans));
}

rx::El style_sample_preview(const SubtitleParams& look, std::string_view line1,
                            const std::vector<std::string>& line2, std::size_t line2_highlight) {
  std::vector<std::string> words;
  for (std::string_view w : base::text::split_white_space(line1)) words.emplace_back(w);
  std::optional<std::size_t> last;
  // The check for no words comes first because size() - 1 would wrap round to a huge index on an
  // empty list.
  if (!words.empty() && parse_word_highlight(look.word_highlight).first != "none")
    last = words.size() - 1;
  return el("div").cls("sub-style-preview").children(
      el("div").cls("sub-style-line line-a").children(styled_words(look, words, last, 17.0f)),
      el("div").cls("sub-style-line line-b").children(
          styled_words(look, line2, line2_highlight, 17.0f)));
}

}  // namespace tv
