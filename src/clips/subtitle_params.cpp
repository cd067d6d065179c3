/*
 * Writes SubtitleParams as a flat JSON object and reads it back, with the default preset from the
 * style catalogue standing in for keys that are absent. The two functions must name the same keys,
 * since a key renamed in only one of them would be written but no longer restored.
 */
#include "clips/subtitle_params.h"

#include "clips/style_catalogue.h"

namespace tv {

// Each field is written even when it is empty or zero, so a stored record does not depend on what
// the default preset holds when it is read later.
void write_json(base::json::Writer& w, const SubtitleParams& p) {
  w.begin_object();
  w.field("enabled", p.enabled);
  w.field("style", p.style);
  w.field("custom_style_id", p.custom_style_id);
  w.field("vertical_position", p.vertical_position);
  w.field("width", p.width);
  w.field("text_align", p.text_align);
  w.field("font_family", p.font_family);
  w.field("font_weight", p.font_weight);
  w.field("font_size_ratio", p.font_size_ratio);
  w.field("line_height", p.line_height);
  w.field("letter_spacing", p.letter_spacing);
  w.field("text_color", p.text_color);
  w.field("text_transform", p.text_transform);
  w.field("background_opacity", p.background_opacity);
  w.field("background_color", p.background_color);
  w.field("background_mode", p.background_mode);
  w.field("background_radius", p.background_radius);
  w.field("outline_color", p.outline_color);
  w.field("outline_px", p.outline_px);
  w.field("shadow_type", p.shadow_type);
  w.field("shadow_strength", p.shadow_strength);
  w.field("glow", p.glow);
  w.field("glow_size", p.glow_size);
  w.field("line_entrance", p.line_entrance);
  w.field("line_exit", p.line_exit);
  w.field("word_highlight", p.word_highlight);
  w.end_object();
}

void read_json(const base::json::Obj& o, SubtitleParams& p) {
  // Starting from the default preset is the same as filling the absent keys
  // from it afterwards: present keys overwrite, absent ones keep its value.
  p = default_style_params();
  // Whatever `p` held before the call is already gone here. An object with only "width": 0.5 gives
  // that width and the default preset's value for everything else, including the style id.
  // Fetching the default may be the first use of the catalogue, which then parses its document.
  o.opt("enabled", p.enabled);
  o.opt("style", p.style);
  o.opt("custom_style_id", p.custom_style_id);
  o.opt("vertical_position", p.vertical_position);
  o.opt("width", p.width);
  o.opt("text_align", p.text_align);
  o.opt("font_family", p.font_family);
  o.opt("font_weight", p.font_weight);
  o.opt("font_size_ratio", p.font_size_ratio);
  o.opt("line_height", p.line_height);
  o.opt("letter_spacing", p.letter_spacing);
  o.opt("text_color", p.text_color);
  o.opt("text_transform", p.text_transform);
  o.opt("background_opacity", p.background_opacity);
  o.opt("background_color", p.background_color);
  o.opt("background_mode", p.background_mode);
  o.opt("background_radius", p.background_radius);
  o.opt("outline_color", p.outline_color);
  o.opt("outline_px", p.outline_px);
  o.opt("shadow_type", p.shadow_type);
  o.opt("shadow_strength", p.shadow_strength);
  o.opt("glow", p.glow);
  o.opt("glow_size", p.glow_size);
  o.opt("line_entrance", p.line_entrance);
  o.opt("line_exit", p.line_exit);
  // The mode and colour travel as one string and are not checked here. parse_word_highlight splits
  // them.
  o.opt("word_highlight", p.word_highlight);
}

}  // namespace tv
