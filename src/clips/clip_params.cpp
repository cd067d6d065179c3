/*
 * Turns a clip's params.json into ClipParameters and back, and loads and saves it in the clip's
 * folder. Loading moves the older single-look keys to their per-format names, then lays the stored
 * keys over the default record. read_clip_params gives its caller that default record instead of
 * an error. The direct and the queued save end in the same helper; direct reads and writes first
 * wait for the saves already queued for the path.
 */
#include "clips/clip_params.h"

#include <string>

#include "app/record_file.h"
#include "app/record_writes.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/log.h"
#include "clips/style_catalogue.h"
#include "media/library/folders.h"

namespace tv {
namespace {

using base::json::Json;
using base::json::ReadError;

// JSON object keys are strings, so each one is parsed back to an integer: {"3": [0.5, 0.25]}
// stores (0.5, 0.25) under 3. A fault is thrown as ReadError, for read_json to prefix.
void read_scene_centers(const Json& j, std::map<std::uint64_t, SceneCenter>& out) {
  if (!j.is_object()) throw ReadError("invalid type: expected a map of scene centres");
  out.clear();
  for (auto it = j.begin(); it != j.end(); ++it) {
    auto index = base::parse_uint(it.key());
    if (!index) throw ReadError("invalid scene index `" + it.key() + "`");
    const Json& pair = it.value();
    if (!pair.is_array() || pair.size() != 2)
      throw ReadError("scene " + it.key() + ": expected an array of two numbers");
    SceneCenter c;
    base::json::read(pair[0], c.first);
    base::json::read(pair[1], c.second);
    out[*index] = c;
  }
}

// Older files kept one subtitle look and one watermark for every format.
void spread_legacy_single_keys(Json& doc) {
  static constexpr std::pair<const char*, const char*> kPairs[] = {{"subtitle", "subtitles"},
                                                                   {"watermark", "watermarks"}};
  for (const auto& [old_key, new_key] : kPairs) {
    // The newer key wins. An older key beside it stays in the document, but read_json does not ask
    // for it.
    if (doc.contains(new_key)) continue;
    auto it = doc.find(old_key);
    if (it == doc.end()) continue;
    // Copied first, because the erase destroys the element that the iterator points to.
    Json value = *it;
    doc.erase(it);
    doc[new_key] = Json{{"horizontal", value}, {"vertical", value}, {"square", value}};
  }
}

std::filesystem::path params_path(const std::filesystem::path& clip_folder) {
  return clip_folder / "params.json";
}

}  // namespace

void write_json(base::json::Writer& w, const ClipParameters& p) {
  w.begin_object();
  w.field("start_ms", p.start_ms);
  w.field("end_ms", p.end_ms);
  w.field("subtitles", p.subtitles);
  w.field("watermarks", p.watermarks);
  w.field("text_overlays", p.text_overlays);
  w.field("format", p.format);
  w.field("latest_format", p.latest_format);
  w.field("volume", p.volume);
  w.field("skip_silences", p.skip_silences);
  w.field("post_text", p.post_text);
  w.field("outro", p.outro);
  w.key("scene_centers");
  w.begin_object();
  // The map iterates in numeric order, so scene 2 is written before scene 10 although the keys
  // become strings.
  for (const auto& [index, centre] : p.scene_centers) {
    w.key(std::to_string(index));
    w.begin_array();
    w.value(centre.first);
    w.value(centre.second);
    w.end_array();
  }
  w.end_object();
  w.end_object();
}

void read_json(const base::json::Obj& o, ClipParameters& p) {
  p = default_clip_params();
  o.opt("start_ms", p.start_ms);
  o.opt("end_ms", p.end_ms);
  o.opt("subtitles", p.subtitles);
  o.opt("watermarks", p.watermarks);
  o.opt("text_overlays", p.text_overlays);
  o.opt("format", p.format);
  o.opt("latest_format", p.latest_format);
  o.opt("volume", p.volume);
  o.opt("skip_silences", p.skip_silences);
  o.opt("post_text", p.post_text);
  o.opt("outro", p.outro);
  if (const Json* centers = o.find("scene_centers")) {
    try {
      read_scene_centers(*centers, p.scene_centers);
    } catch (const ReadError& e) {
      // Puts the key in front of the inner message, as in "scene_centers: scene 3: expected an
      // array of two numbers".
      throw ReadError(std::string("scene_centers: ") + e.what());
    }
  }
}

ClipParameters default_clip_params() {
  ClipParameters p;
  p.subtitles.horizontal = default_style_params();
  p.subtitles.vertical = default_style_params();
  // Scales the catalogue's value instead of fixing one: a default ratio of 0.08 would become 0.04
  // here.
  p.subtitles.vertical.font_size_ratio *= 0.5f;
  p.subtitles.square = default_style_params();
  // Watermark{}, OutroSpec{} and the member initialisers hold the rest.
  return p;
}

base::Result<ClipParameters> parse_clip_params(std::string_view text) {
  auto doc = base::json::parse(text);
  if (!doc) return doc.error();
  // Must run before from_json, since read_json looks up only the plural keys. A document that is
  // not an object has no keys to move.
  if (doc->is_object()) spread_legacy_single_keys(*doc);
  return base::json::from_json<ClipParameters>(*doc);
}

std::string serialize_clip_params(const ClipParameters& p) {
  return base::json::to_pretty(p);
}

ClipParameters read_clip_params(std::string_view video_uuid, std::string_view clip_uuid) {
  auto folder = clip_dir(video_uuid, clip_uuid);
  if (!folder) return default_clip_params();
  const auto path = params_path(*folder);
  wait_for_record_writes(path);
  auto bytes = base::read_file(path);
  if (!bytes) return default_clip_params();
  auto parsed = parse_clip_params(*bytes);
  if (!parsed) {
    base::diag("clip-params", "parse err {}: {}", path.string(), parsed.error().chain());
    return default_clip_params();
  }
  return std::move(parsed).value();
}

namespace {

base::Status save_params_at(const std::filesystem::path& path, const ClipParameters& params) {
  // The check uses the same parser as loading, so a file with the older single keys still counts
  // as readable.
  return save_record_file(path, serialize_clip_params(params),
                          [](std::string_view text) { return parse_clip_params(text).ok(); });
}

}  // namespace

base::Status write_clip_params(std::string_view video_uuid, std::string_view clip_uuid,
                               const ClipParameters& params) {
  auto folder = clip_dir(video_uuid, clip_uuid);
  if (!folder) return folder.error();
  const auto path = params_path(*folder);
  // Without the wait, an older save still in the queue could land after this one and undo it.
  wait_for_record_writes(path);
  return save_params_at(path, params);
}

void queue_clip_params_write(std::string_view video_uuid, std::string_view clip_uuid,
                             ClipParameters params, std::string tag, std::string what) {
  auto folder = clip_dir(video_uuid, clip_uuid);
  if (!folder) {
    base::diag(tag, "{} err: {}", what, folder.error().chain());
    return;
  }
  // The path is fixed at the time of the call, and the job owns its parameters and log texts
  // because it runs after this function has returned. It calls save_params_at directly, as
  // write_clip_params would wait for the very queue the job runs in.
  queue_record_write(params_path(*folder), [path = params_path(*folder), params = std::move(params),
                                            tag = std::move(tag), what = std::move(what)] {
    if (auto st = save_params_at(path, params); !st) base::diag(tag, "{} err: {}", what, st.error().chain());
  });
}

}  // namespace tv
