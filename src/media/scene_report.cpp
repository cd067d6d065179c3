/*
 * Converts a video's scene report to and from JSON and reads it back from scenes.json in the
 * metadata folder. Reading goes from the file through parse_scene_report, which checks the fields,
 * to read_scene_report, which also checks the schema version. Serializing yields only the text;
 * saving it is left to the caller.
 */
#include "media/scene_report.h"

#include "base/fs.h"
#include "base/log.h"
#include "media/metadata_dir.h"

namespace tv {

void read_json(const base::json::Obj& o, Face& f) {
  o.req("x", f.x);
  o.req("y", f.y);
  o.req("w", f.w);
  o.req("h", f.h);
  o.req("score", f.score);
}

void write_json(base::json::Writer& w, const Face& f) {
  w.begin_object()
      .field("x", f.x)
      .field("y", f.y)
      .field("w", f.w)
      .field("h", f.h)
      .field("score", f.score)
      .end_object();
}

// A scene without a face has no face key, and write_json leaves the key out in the same way.
void read_json(const base::json::Obj& o, Scene& s) {
  o.req("start", s.start);
  o.opt("face", s.face);
}

void write_json(base::json::Writer& w, const Scene& s) {
  w.begin_object().field("start", s.start);
  if (s.face) w.field("face", *s.face);
  w.end_object();
}

void read_json(const base::json::Obj& o, SceneReport& r) {
  o.opt("schema_version", r.schema_version);
  // Required in this order, so that the error names the first one missing.
  o.req("duration", r.duration);
  o.req("source_width", r.source_width);
  o.req("source_height", r.source_height);
  o.req("scenes", r.scenes);
}

void write_json(base::json::Writer& w, const SceneReport& r) {
  w.begin_object()
      .field("schema_version", r.schema_version)
      .field("duration", r.duration)
      .field("source_width", r.source_width)
      .field("source_height", r.source_height)
      .field("scenes", r.scenes)
      .end_object();
}

// Accepts a report of any schema version; a caller that depends on the version must compare it
// itself, as read_scene_report does.
base::Result<SceneReport> parse_scene_report(std::string_view bytes) {
  return base::json::read_record<SceneReport>(bytes);
}

std::string serialize_scene_report(const SceneReport& report) {
  return base::json::to_pretty(report);
}

std::filesystem::path scene_report_path(const std::filesystem::path& video) {
  return metadata_dir_path(video) / "scenes.json";
}

std::optional<SceneReport> read_scene_report(const std::filesystem::path& video) {
  auto text = base::read_file(scene_report_path(video));
  if (!text.ok()) return std::nullopt;
  auto report = parse_scene_report(*text);
  if (!report.ok()) return std::nullopt;
  // A report of another version counts as absent even though it parsed. Only this case is logged
  // here: a missing or unparsable file has already returned nothing, including an older report
  // that lacks a required field.
  if (report->schema_version != kSceneSchemaVersion) {
    base::diag("scenes", "cache invalid (schema v{}, current v{}) for {}", report->schema_version,
               kSceneSchemaVersion, video.string());
    return std::nullopt;
  }
  return std::move(report).value();
}

}  // namespace tv
