#pragma once
// params.json of a clip: per-format subtitle looks and watermarks, text
// overlays, outro, trim window, volume, silence skipping, post text, per-scene
// crop centres and the format the editor works in.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "clips/export_format.h"
#include "clips/overlays.h"
#include "clips/subtitle_params.h"

namespace tv {

// Crop centre of one scene: x and y as fractions of the picture.
using SceneCenter = std::pair<float, float>;

// Field order is the file's key order.
struct ClipParameters {
  std::optional<std::int64_t> start_ms;
  std::optional<std::int64_t> end_ms;
  FormatMap<SubtitleParams> subtitles;
  FormatMap<Watermark> watermarks;
  std::vector<TextOverlay> text_overlays;
  ExportFormat format = ExportFormat::Horizontal;
  std::optional<ExportFormat> latest_format;
  double volume = 1.0;
  bool skip_silences = true;
  std::string post_text;
  OutroSpec outro;
  std::map<std::uint64_t, SceneCenter> scene_centers;  // by scene index

  bool operator==(const ClipParameters&) const = default;
};

void write_json(base::json::Writer& w, const ClipParameters& p);
// Absent keys take the default record's values.
void read_json(const base::json::Obj& o, ClipParameters& p);

// Catalogue defaults in every subtitle slot (the vertical one at half font
// size), the default watermark everywhere, format Horizontal, volume 1.0,
// silences skipped.
ClipParameters default_clip_params();

// The whole text as params.json, the older single "subtitle" / "watermark"
// keys spread over the three slots first. Fails on any fault.
base::Result<ClipParameters> parse_clip_params(std::string_view text);
std::string serialize_clip_params(const ClipParameters& p);

// The stored parameters, after the file's queued saves; the default record
// when the file is missing or unreadable (the latter logged as
// "[clip-params] parse err {path}: {error}").
ClipParameters read_clip_params(std::string_view video_uuid, std::string_view clip_uuid);

// Saves the whole record, after the file's queued saves. A file that no
// longer parsed is kept aside first. Errors: the clip folder's error,
// "mkdir {dir}", "write {path}".
base::Status write_clip_params(std::string_view video_uuid, std::string_view clip_uuid,
                               const ClipParameters& params);

// As write_clip_params, but queued (app/record_writes.h): returns before the
// disk is touched. A failure is logged as "[{tag}] {what} err: {error}".
void queue_clip_params_write(std::string_view video_uuid, std::string_view clip_uuid,
                             ClipParameters params, std::string tag, std::string what);

}  // namespace tv
