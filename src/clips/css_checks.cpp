/*
 * Checks style values before they are used as CSS and swaps those that fail for known ones. A
 * subtitle look is repaired field by field from the preset of its own style, while overlay colours
 * and watermark fonts have fixed fallbacks.
 */
#include "clips/css_checks.h"

#include <algorithm>

#include "clips/export_format.h"
#include "clips/style_catalogue.h"

namespace tv {

namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Longer than any colour keyword CSS knows.
constexpr std::size_t kLongestColourName = 32;

}  // namespace

// Judges the form only: "#fff" and "#1a2b3c" pass, "#12345" fails on its length and "rgb(0,0,0)"
// on its brackets. A word of letters passes even if CSS has no such colour.
bool is_css_colour(std::string_view value) {
  if (value.starts_with('#')) {
    const std::string_view digits = value.substr(1);
    if (digits.size() != 3 && digits.size() != 6 && digits.size() != 8) return false;
    return std::all_of(digits.begin(), digits.end(), is_hex_digit);
  }
  return !value.empty() && value.size() <= kLongestColourName &&
         std::all_of(value.begin(), value.end(), is_letter);
}

bool is_css_font_family(std::string_view value) {
  char open_quote = 0;
  bool any_name = false;
  for (char c : value) {
    if (c == '"' || c == '\'') {
      // Only the same kind of quote closes a name; the other kind inside it is skipped. A quote
      // left open fails at the end, as does a list of nothing but spaces and commas.
      if (open_quote == 0)
        open_quote = c;
      else if (open_quote == c)
        open_quote = 0;
      continue;
    }
    const bool allowed = is_letter(c) || (c >= '0' && c <= '9') || c == ' ' || c == ',' || c == '-';
    if (!allowed) return false;
    any_name = any_name || (c != ' ' && c != ',');
  }
  return open_quote == 0 && any_name;
}

bool is_one_of(std::string_view value, std::initializer_list<std::string_view> options) {
  return std::find(options.begin(), options.end(), value) != options.end();
}

SubtitleParams drawable_look(const SubtitleParams& look) {
  SubtitleParams out = look;
  // Colours, fonts and keywords are the same in every format's conversion.
  const SubtitleParams preset = preset_params_for_format(look.style, ExportFormat::Horizontal);
  if (!is_one_of(out.text_align, {"left", "center", "right"})) out.text_align = preset.text_align;
  if (!is_css_font_family(out.font_family)) out.font_family = preset.font_family;
  if (!is_one_of(out.text_transform, {"none", "uppercase"})) out.text_transform = preset.text_transform;
  if (!is_css_colour(out.text_color)) out.text_color = preset.text_color;
  if (!is_css_colour(out.outline_color)) out.outline_color = preset.outline_color;
  // The field holds a mode and a colour together. Only a bad colour is replaced, so the chosen
  // mode survives.
  const auto [mode, colour] = parse_word_highlight(out.word_highlight);
  if (!is_css_colour(colour))
    set_word_highlight(out, mode, parse_word_highlight(preset.word_highlight).second);
  return out;
}

std::string drawable_overlay_colour(std::string_view colour) {
  return is_css_colour(colour) ? std::string(colour) : std::string("#ffffff");
}

std::string drawable_watermark_font(std::string_view family) {
  return is_css_font_family(family) ? std::string(family) : std::string("Helvetica Neue");
}

}  // namespace tv
