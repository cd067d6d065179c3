#pragma once
// What is drawn over a clip besides its subtitles: a watermark per format,
// free text overlays and the outro card. They live inside params.json and in
// the saved watermark presets.

#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "clips/subtitle_params.h"

namespace tv {

// Defaults are the values an absent key takes; taken whole they are the
// default watermark of a new clip.
struct Watermark {
  bool enabled = false;
  std::string text = "@tessarvolde";
  double opacity = 0.7;
  double x_pct = 86.0;
  double y_pct = 94.0;
  float font_size_ratio = 0.03f;
  std::string font_family = "Helvetica Neue";

  bool operator==(const Watermark&) const = default;
};

struct TextOverlay {
  std::string id;
  std::string text = "New text";
  double x_pct = 50.0;
  double y_pct = 50.0;
  float font_size_ratio = 0.05f;
  std::string color = "#ffffff";

  bool operator==(const TextOverlay&) const = default;
};

struct OutroSpec {
  bool enabled = false;
  std::string text;
  std::int64_t duration_ms = 1500;

  bool operator==(const OutroSpec&) const = default;
};

// Every field is written; every absent key takes its default on reading.
void write_json(base::json::Writer& w, const Watermark& v);
void read_json(const base::json::Obj& o, Watermark& v);
void write_json(base::json::Writer& w, const TextOverlay& v);
void read_json(const base::json::Obj& o, TextOverlay& v);
void write_json(base::json::Writer& w, const OutroSpec& v);
void read_json(const base::json::Obj& o, OutroSpec& v);

// Debug text, as the assets step logs an applied preset:
// Watermark { enabled: false, text: "@tessarvolde", opacity: 0.7, ... }
std::string debug_string(const Watermark& w);
// FormatMap { horizontal: Watermark { ... }, vertical: ..., square: ... }
std::string debug_string(const FormatMap<Watermark>& m);

}  // namespace tv
