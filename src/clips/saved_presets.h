#pragma once
// The user's own watermark presets ("watermarks.json") and subtitle styles
// ("subtitle-styles.json") in the workspace's preferences folder. Callers
// change a whole list in memory and write it back through here.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "clips/overlays.h"
#include "clips/subtitle_params.h"

namespace tv {

struct WatermarkPreset {
  std::string name;  // stored trimmed
  FormatMap<Watermark> watermarks;

  bool operator==(const WatermarkPreset&) const = default;
};

struct CustomSubtitleStyle {
  std::string id;  // what a clip's custom_style_id refers to
  std::string name;
  std::string base_preset;  // catalogue preset it was made from; may be empty
  SubtitleParams params;

  bool operator==(const CustomSubtitleStyle&) const = default;
};

void write_json(base::json::Writer& w, const WatermarkPreset& v);
void read_json(const base::json::Obj& o, WatermarkPreset& v);
void write_json(base::json::Writer& w, const CustomSubtitleStyle& v);
void read_json(const base::json::Obj& o, CustomSubtitleStyle& v);

// The stored documents: {"presets": [...]} and {"styles": [...]}.
struct WatermarkPresetsDoc {
  std::vector<WatermarkPreset> presets;
};
struct CustomStylesDoc {
  std::vector<CustomSubtitleStyle> styles;
};
void read_json(const base::json::Obj& o, WatermarkPresetsDoc& v);
void write_json(base::json::Writer& w, const WatermarkPresetsDoc& v);
void read_json(const base::json::Obj& o, CustomStylesDoc& v);
void write_json(base::json::Writer& w, const CustomStylesDoc& v);

// The file paths; the preferences folder is created on the way. Errors: the
// workspace error, "mkdir {dir}".
base::Result<std::filesystem::path> watermark_presets_path();
base::Result<std::filesystem::path> custom_styles_path();

// The list in file order; empty on any failure (one bad entry empties it).
std::vector<WatermarkPreset> load_watermark_presets();
std::vector<CustomSubtitleStyle> load_custom_subtitle_styles();

// Write the whole list. A file that no longer parsed is kept aside first, so
// the entries it held are not lost for good. Errors: path errors, "write {path}".
base::Status write_watermark_presets(const std::vector<WatermarkPreset>& presets);
base::Status save_custom_subtitle_styles(const std::vector<CustomSubtitleStyle>& styles);

// Adds the preset under the trimmed name, or replaces the watermarks of the
// first preset of exactly that name in place. A blank name does nothing. A
// failure is logged as "[watermark_presets] save failed: {error}".
void save_watermark_preset(std::string_view name, FormatMap<Watermark> watermarks);

}  // namespace tv
