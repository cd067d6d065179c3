#pragma once
// The look of a clip's burned-in subtitles in one output format, and the
// generic three-slot record that keeps one value per format.

#include <cstdint>
#include <string>

#include "base/json.h"
#include "clips/export_format.h"

namespace tv {

// Field order is the JSON write order.
struct SubtitleParams {
  bool enabled = true;
  std::string style;
  std::string custom_style_id;
  float vertical_position = 0.0f;
  float width = 0.0f;
  std::string text_align;
  std::string font_family;
  std::uint32_t font_weight = 0;
  float font_size_ratio = 0.0f;
  float line_height = 0.0f;
  float letter_spacing = 0.0f;
  std::string text_color;
  std::string text_transform;
  float background_opacity = 0.0f;
  std::string background_color;
  std::string background_mode;
  std::uint32_t background_radius = 0;
  std::string outline_color;
  std::uint32_t outline_px = 0;
  std::string shadow_type;
  std::string shadow_strength;
  std::string glow;
  std::uint32_t glow_size = 0;
  std::string line_entrance;
  std::string line_exit;
  std::string word_highlight;

  bool operator==(const SubtitleParams&) const = default;
};

// All 26 keys, always. Absent keys on reading take the catalogue default's
// value (`default_style_params`); a wrong type or a repeated key fails.
void write_json(base::json::Writer& w, const SubtitleParams& p);
void read_json(const base::json::Obj& o, SubtitleParams& p);

// One T per output format, in the slot order horizontal, vertical, square.
template <class T>
struct FormatMap {
  T horizontal{};
  T vertical{};
  T square{};

  T& slot(ExportFormat f) {
    switch (f) {
      case ExportFormat::Vertical:
        return vertical;
      case ExportFormat::Square:
        return square;
      case ExportFormat::Horizontal:
        break;
    }
    return horizontal;
  }
  const T& slot(ExportFormat f) const { return const_cast<FormatMap*>(this)->slot(f); }

  bool operator==(const FormatMap&) const = default;
};

template <class T>
void write_json(base::json::Writer& w, const FormatMap<T>& m) {
  w.begin_object();
  w.field("horizontal", m.horizontal);
  w.field("vertical", m.vertical);
  w.field("square", m.square);
  w.end_object();
}

// All three slots are required; the first missing one in slot order is named.
template <class T>
void read_json(const base::json::Obj& o, FormatMap<T>& m) {
  o.req("horizontal", m.horizontal);
  o.req("vertical", m.vertical);
  o.req("square", m.square);
}

}  // namespace tv
