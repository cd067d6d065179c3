#pragma once
// The compiled-in catalogue of ready-made subtitle styles (the presets
// document "subtitle-styles.json" carried as text), parsed once per process,
// and the conversion of a preset into SubtitleParams.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "clips/export_format.h"
#include "clips/subtitle_params.h"

namespace tv {

struct Palettes {
  std::vector<std::string> text;
  std::vector<std::string> highlight;
  std::vector<std::string> background;
  std::vector<std::string> outline;
};

struct Demo {
  std::vector<std::string> line2Words;
  std::uint32_t line2Highlight = 0;
};

struct TextSpec {
  std::string font;
  std::uint32_t weight = 0;
  float fontSizeRatio = 0.0f;
  float letterSpacing = 0.0f;
  float lineHeight = 0.0f;
  std::string color;
  std::string transform;
  std::string textAlign;
};

struct DecorateSpec {
  std::uint32_t bgOpacity = 0;  // percent
  std::string bgColor;
  std::string bgMode;
  std::uint32_t bgRounding = 0;
  std::string outline;
  std::string outlineColor;
  std::uint32_t outlinePx = 0;
  std::string shadowType;
  std::string shadowStrength;
  std::string glow;
  std::uint32_t glowSize = 0;
};

struct AnimateSpec {
  std::string lineEntrance;
  std::string lineExit;
  std::string wordHighlightMode;
  std::string wordHighlightColor;
};

struct LayoutSpec {
  std::string position;
  std::optional<float> verticalPosition;
  std::string layoutAlign;
  std::uint32_t maxWidth = 0;  // percent of the frame width
  std::uint32_t margin = 0;
  std::uint32_t padding = 0;
  std::uint32_t borderRadius = 0;
};

struct StyleSpec {
  std::string id;
  std::string name;
  std::string category;
  bool is_default = false;  // the document's "default" key
  Demo demo;
  TextSpec text;
  DecorateSpec decorate;
  AnimateSpec animate;
  LayoutSpec layout;
};

struct StylePresets {
  Palettes palettes;
  std::vector<std::string> rainbow;
  std::vector<StyleSpec> styles;
};

void read_json(const base::json::Obj& o, Palettes& v);
void read_json(const base::json::Obj& o, Demo& v);
void read_json(const base::json::Obj& o, TextSpec& v);
void read_json(const base::json::Obj& o, DecorateSpec& v);
void read_json(const base::json::Obj& o, AnimateSpec& v);
void read_json(const base::json::Obj& o, LayoutSpec& v);
void read_json(const base::json::Obj& o, StyleSpec& v);
void read_json(const base::json::Obj& o, StylePresets& v);

// The presets document as compiled in.
std::string_view style_presets_document();

// Strict parse of a presets document (required keys, no repeats, exact types).
base::Result<StylePresets> parse_style_presets(std::string_view text);

// The process-wide catalogue, parsed from the compiled-in document on first use
// behind a once-guard. A document that does not parse ends the process.
const StylePresets& load_style_presets();

// The first preset marked default, else the first one. An empty list ends the
// process: the catalogue is part of the program.
const StyleSpec& default_style_spec(const StylePresets& presets);

SubtitleParams style_spec_to_params(const StyleSpec& preset);

// The preset with this id (the default preset when none has it), converted,
// with the font halved for Vertical.
SubtitleParams preset_params_for_format(std::string_view preset_id, ExportFormat format);

// The default preset converted, unscaled.
SubtitleParams default_style_params();

// "none" for the mode "none", else "mode:colour".
void set_word_highlight(SubtitleParams& params, std::string_view mode, std::string_view colour);
// Mode and colour split at the first ':'; without one the colour is "#FFFFFF".
std::pair<std::string, std::string> parse_word_highlight(std::string_view value);

// Equal looks, ignoring `enabled` and `custom_style_id`.
bool same_style_params(const SubtitleParams& a, const SubtitleParams& b);

}  // namespace tv
