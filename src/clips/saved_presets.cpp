/*
 * Loads and saves two lists, watermark presets and custom subtitle styles, each wrapped in a small
 * document with one array. Reading turns any failure into an empty document, while writing returns
 * its error to the caller. Saving a single watermark preset is a read, change and write of the
 * whole list, with no lock held here between the steps.
 */
#include "clips/saved_presets.h"

#include <system_error>

#include "app/record_file.h"
#include "app/workspaces.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/unicode.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// A path error, an unreadable file and a failed parse all end in the same empty document, so
// callers cannot tell them from a list with no entries.
template <class Doc>
Doc load_doc(const base::Result<fs::path>& path) {
  if (!path) return Doc{};
  auto bytes = base::read_file(*path);
  if (!bytes) return Doc{};
  return base::json::read_record<Doc>(*bytes).value_or(Doc{});
}

// The callback lets save_record_file ask whether a text still parses as this document type, by the
// same reader that load_doc uses.
template <class Doc>
base::Status write_doc(const base::Result<fs::path>& path, const Doc& doc) {
  if (!path) return path.error();
  return save_record_file(*path, base::json::to_pretty(doc), [](std::string_view text) {
    return base::json::read_record<Doc>(text).ok();
  });
}

}  // namespace

void write_json(base::json::Writer& w, const WatermarkPreset& v) {
  w.begin_object();
  w.field("name", v.name);
  w.field("watermarks", v.watermarks);
  w.end_object();
}

// Both keys are required: a preset without its watermarks is an error, not a preset with defaults.
void read_json(const base::json::Obj& o, WatermarkPreset& v) {
  o.req("name", v.name);
  o.req("watermarks", v.watermarks);
}

void write_json(base::json::Writer& w, const CustomSubtitleStyle& v) {
  w.begin_object();
  w.field("id", v.id);
  w.field("name", v.name);
  w.field("base_preset", v.base_preset);
  w.field("params", v.params);
  w.end_object();
}

// Only base_preset may be absent; it is then left as the caller's object had it, which is empty
// for a new one.
void read_json(const base::json::Obj& o, CustomSubtitleStyle& v) {
  o.req("id", v.id);
  o.req("name", v.name);
  o.opt("base_preset", v.base_preset);
  o.req("params", v.params);
}

void read_json(const base::json::Obj& o, WatermarkPresetsDoc& v) {
  o.opt("presets", v.presets);
}
void write_json(base::json::Writer& w, const WatermarkPresetsDoc& v) {
  w.begin_object();
  w.field("presets", v.presets);
  w.end_object();
}
void read_json(const base::json::Obj& o, CustomStylesDoc& v) {
  o.opt("styles", v.styles);
}
void write_json(base::json::Writer& w, const CustomStylesDoc& v) {
  w.begin_object();
  w.field("styles", v.styles);
  w.end_object();
}

base::Result<fs::path> watermark_presets_path() {
  return workspace_preferences_file("watermarks.json");
}
base::Result<fs::path> custom_styles_path() {
  return workspace_preferences_file("subtitle-styles.json");
}

std::vector<WatermarkPreset> load_watermark_presets() {
  return load_doc<WatermarkPresetsDoc>(watermark_presets_path()).presets;
}

std::vector<CustomSubtitleStyle> load_custom_subtitle_styles() {
  return load_doc<CustomStylesDoc>(custom_styles_path()).styles;
}

base::Status write_watermark_presets(const std::vector<WatermarkPreset>& presets) {
  return write_doc(watermark_presets_path(), WatermarkPresetsDoc{presets});
}

base::Status save_custom_subtitle_styles(const std::vector<CustomSubtitleStyle>& styles) {
  return write_doc(custom_styles_path(), CustomStylesDoc{styles});
}

// Names are compared exactly after trimming: " Logo " replaces "Logo", but "logo" is added as
// another preset.
void save_watermark_preset(std::string_view name, FormatMap<Watermark> watermarks) {
  const std::string trimmed(base::text::trim(name));
  if (trimmed.empty()) return;
  auto presets = load_watermark_presets();
  bool replaced = false;
  for (auto& p : presets) {
    if (p.name == trimmed) {
      // The map is moved from here, so the loop must stop at the first match; a second preset of
      // the same name keeps its old watermarks.
      p.watermarks = std::move(watermarks);
      replaced = true;
      break;
    }
  }
  if (!replaced) presets.push_back({trimmed, std::move(watermarks)});
  if (auto st = write_watermark_presets(presets); !st)
    base::diag("watermark_presets", "save failed: {}", st.error().chain());
}

}  // namespace tv
