/*
 * Converts the watermark, text overlay and outro records to and from JSON, and formats watermarks
 * as one-line debug text. Each writer and its reader share their key names, so a key renamed in
 * one must be renamed in the other or the saved value is dropped for the default.
 */
#include "clips/overlays.h"

#include <fmt/format.h>

namespace tv {

void write_json(base::json::Writer& w, const Watermark& v) {
  w.begin_object();
  w.field("enabled", v.enabled);
  w.field("text", v.text);
  w.field("opacity", v.opacity);
  w.field("x_pct", v.x_pct);
  w.field("y_pct", v.y_pct);
  w.field("font_size_ratio", v.font_size_ratio);
  w.field("font_family", v.font_family);
  w.end_object();
}

// Resetting first makes absent keys fall back to the defaults even when the caller passes an
// object already in use.
void read_json(const base::json::Obj& o, Watermark& v) {
  v = Watermark{};
  o.opt("enabled", v.enabled);
  o.opt("text", v.text);
  o.opt("opacity", v.opacity);
  o.opt("x_pct", v.x_pct);
  o.opt("y_pct", v.y_pct);
  o.opt("font_size_ratio", v.font_size_ratio);
  o.opt("font_family", v.font_family);
}

void write_json(base::json::Writer& w, const TextOverlay& v) {
  w.begin_object();
  w.field("id", v.id);
  w.field("text", v.text);
  w.field("x_pct", v.x_pct);
  w.field("y_pct", v.y_pct);
  w.field("font_size_ratio", v.font_size_ratio);
  w.field("color", v.color);
  w.end_object();
}

void read_json(const base::json::Obj& o, TextOverlay& v) {
  v = TextOverlay{};
  o.opt("id", v.id);
  o.opt("text", v.text);
  o.opt("x_pct", v.x_pct);
  o.opt("y_pct", v.y_pct);
  o.opt("font_size_ratio", v.font_size_ratio);
  o.opt("color", v.color);
}

void write_json(base::json::Writer& w, const OutroSpec& v) {
  w.begin_object();
  w.field("enabled", v.enabled);
  w.field("text", v.text);
  w.field("duration_ms", v.duration_ms);
  w.end_object();
}

// For example, {"enabled": true} gives an enabled outro with empty text and a duration of 1500 ms.
void read_json(const base::json::Obj& o, OutroSpec& v) {
  v = OutroSpec{};
  o.opt("enabled", v.enabled);
  o.opt("text", v.text);
  o.opt("duration_ms", v.duration_ms);
}

// Doubled braces are fmt's escape for literal ones. font_size_ratio goes through the float
// formatter because 0.03f widened to double is about 0.0299999993, not 0.03.
std::string debug_string(const Watermark& w) {
  return fmt::format(
      "Watermark {{ enabled: {}, text: {}, opacity: {}, x_pct: {}, y_pct: {}, "
      "font_size_ratio: {}, font_family: {} }}",
      w.enabled, base::json::quote(w.text), base::json::format_f64(w.opacity),
      base::json::format_f64(w.x_pct), base::json::format_f64(w.y_pct),
      base::json::format_f32(w.font_size_ratio), base::json::quote(w.font_family));
}

std::string debug_string(const FormatMap<Watermark>& m) {
  return fmt::format("FormatMap {{ horizontal: {}, vertical: {}, square: {} }}",
                     debug_string(m.horizontal), debug_string(m.vertical), debug_string(m.square));
}

}  // namespace tv
