/*
 * Builds the overlay record from a clip's parameters and subtitle lines, and writes such a record
 * as compact JSON for the page. Building picks the subtitle and watermark slots for the clip's
 * format and copies the words with their times converted to signed values. Serialising walks the
 * record in a fixed order through one JSON writer, which the helper functions share, so each
 * helper must close the object it opens.
 */
#include "render/overlay_data.h"

#include <algorithm>
#include <limits>

#include "base/json.h"

namespace tv::render {

namespace {

// Clamps before the cast, since a value above the signed maximum would turn negative: 2^63 becomes
// 2^63 - 1 rather than -2^63.
std::int64_t overlay_i64(std::uint64_t v) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(std::min(v, kMax));
}

// Fields are listed by hand, so a new member of SubtitleParams reaches the page only once it gets
// a line here.
void write_subtitle(base::json::Writer& w, const SubtitleParams& s) {
  w.begin_object();
  w.field("enabled", s.enabled);
  w.field("style", s.style);
  w.field("vertical_position", s.vertical_position);
  w.field("width", s.width);
  w.field("text_align", s.text_align);
  w.field("font_family", s.font_family);
  w.field("font_weight", s.font_weight);
  w.field("font_size_ratio", s.font_size_ratio);
  w.field("line_height", s.line_height);
  w.field("letter_spacing", s.letter_spacing);
  w.field("text_color", s.text_color);
  w.field("text_transform", s.text_transform);
  w.field("background_opacity", s.background_opacity);
  w.field("background_color", s.background_color);
  w.field("background_radius", s.background_radius);
  w.field("outline_color", s.outline_color);
  w.field("outline_px", s.outline_px);
  w.field("shadow_type", s.shadow_type);
  w.field("shadow_strength", s.shadow_strength);
  w.field("glow", s.glow);
  w.field("glow_size", s.glow_size);
  w.field("line_entrance", s.line_entrance);
  w.field("word_highlight", s.word_highlight);
  w.end_object();
}

void write_watermark(base::json::Writer& w, const Watermark& m) {
  w.begin_object();
  w.field("enabled", m.enabled);
  w.field("text", m.text);
  w.field("x_pct", m.x_pct);
  w.field("y_pct", m.y_pct);
  w.field("font_size_ratio", m.font_size_ratio);
  w.field("font_family", m.font_family);
  w.field("opacity", m.opacity);
  w.end_object();
}

void write_text_overlay(base::json::Writer& w, const TextOverlay& o) {
  w.begin_object();
  w.field("id", o.id);
  w.field("text", o.text);
  w.field("x_pct", o.x_pct);
  w.field("y_pct", o.y_pct);
  w.field("font_size_ratio", o.font_size_ratio);
  w.field("color", o.color);
  w.end_object();
}

}  // namespace

// The result holds its own copies of the word texts, so `lines` need not outlive the call.
OverlayData build_overlay_data(const ClipParameters& params,
                               const std::vector<SubtitleLine>& lines) {
  OverlayData d;
  d.subtitle = params.subtitles.slot(params.format);
  d.watermark = params.watermarks.slot(params.format);
  d.text_overlays = params.text_overlays;
  d.lines.reserve(lines.size());
  // A line without words still yields an entry, so line positions match the input.
  for (const auto& line : lines) {
    OverlayLine out;
    out.words.reserve(line.words.size());
    for (const auto& word : line.words)
      out.words.push_back(
          {word.text, overlay_i64(word.start_ms), overlay_i64(word.end_ms), word.hidden});
    d.lines.push_back(std::move(out));
  }
  d.outro = params.outro;
  return d;
}

std::string serialize_overlay_data(const OverlayData& d) {
  base::json::Writer w(base::json::Style::Compact);
  w.begin_object();
  w.key("subtitle");
  write_subtitle(w, d.subtitle);
  w.key("watermark");
  write_watermark(w, d.watermark);
  w.key("text_overlays").begin_array();
  for (const auto& o : d.text_overlays) write_text_overlay(w, o);
  w.end_array();
  // Lines sit two levels down, as {"subs":{"lines":[{"words":[...]}]}}, and the matching ends must
  // close them from the inside out.
  w.key("subs").begin_object().key("lines").begin_array();
  for (const auto& line : d.lines) {
    w.begin_object().key("words").begin_array();
    for (const auto& word : line.words) {
      w.begin_object();
      w.field("text", word.text);
      w.field("start_ms", word.start_ms);
      w.field("end_ms", word.end_ms);
      w.field("hidden", word.hidden);
      w.end_object();
    }
    w.end_array().end_object();
  }
  w.end_array().end_object();
  if (!d.gaps_ms.empty()) {
    w.key("gaps_ms").begin_array();
    // Each gap is a two-element array: (1000, 2500) and (4000, 4200) come out as
    // [[1000,2500],[4000,4200]].
    for (const auto& [start, end] : d.gaps_ms) w.begin_array().value(start).value(end).end_array();
    w.end_array();
  }
  // The remaining fields are written even at their default values, so gaps_ms is the only key that
  // can be absent from the top-level object.
  w.field("debug_timing", d.debug_timing);
  w.key("outro").begin_object();
  w.field("enabled", d.outro.enabled);
  w.field("text", d.outro.text);
  w.field("duration_ms", d.outro.duration_ms);
  w.end_object();
  w.field("clip_end_ms", d.clip_end_ms);
  w.end_object();
  return w.take();
}

}  // namespace tv::render
