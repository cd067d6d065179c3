/*
 * Keeps a small JSON record per video of which kinds of picture failed, tied to the identity of
 * the video file. Noting a failure merges it into the record under a lock; asking compares the
 * stored identity with the file's present one, so a changed file makes old failures stop counting
 * without anything being deleted.
 */
#include "media/startup/picture_failures.h"

#include <optional>
#include <string_view>

#include "base/fs.h"
#include "base/json.h"
#include "base/log.h"
#include "base/process.h"
#include "media/library/file_identity.h"
#include "media/metadata_dir.h"

namespace tv {

namespace fs = std::filesystem;
using base::json::Json;

namespace {

fs::path record_path(const fs::path& video) {
  return metadata_dir_path(video) / ".picture-failures.json";
}

std::string_view kind_key(PictureKind kind) {
  switch (kind) {
    case PictureKind::VideoCover: return "video_cover";
    case PictureKind::SceneThumbs: return "scene_thumbs";
    case PictureKind::ClipCovers: return "clip_covers";
  }
  return "video_cover";
}

// {"file": identity, "failed": {kind: error}}; a damaged record reads as none,
// so the worst it does is one more try.
std::optional<Json> read_record(const fs::path& video) {
  auto text = base::read_file(record_path(video));
  if (!text.ok()) return std::nullopt;
  auto parsed = base::json::parse(*text);
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  const Json& j = *parsed;
  // Both members are type-checked here because the callers read "file" as a string and index
  // "failed" without checking again.
  if (!j.contains("file") || !j["file"].is_string() || !j.contains("failed") || !j["failed"].is_object())
    return std::nullopt;
  return std::move(parsed).value();
}

}  // namespace

bool picture_failed_before(const fs::path& video, PictureKind kind) {
  const auto record = read_record(video);
  if (!record) return false;
  const auto file = video_file_identity(video);
  // Without a present identity the answer is false, so the picture is tried again.
  return file && (*record)["file"].get<std::string>() == *file &&
         (*record)["failed"].contains(std::string(kind_key(kind)));
}

void note_picture_failure(const fs::path& video, PictureKind kind, const base::Error& error) {
  const auto file = video_file_identity(video);
  if (!file) return;
  const fs::path path = record_path(video);
  // Taken before the earlier record is read, since the write below replaces the whole file and
  // would otherwise drop a kind noted in between.
  auto lock = base::lock_path(path);
  Json record = {{"file", *file}, {"failed", Json::object()}};
  // With the same identity, a stored "video_cover" failure stays when "scene_thumbs" is added;
  // with another identity the fresh record replaces it.
  if (auto earlier = read_record(video); earlier && (*earlier)["file"].get<std::string>() == *file)
    record = std::move(*earlier);
  record["failed"][std::string(kind_key(kind))] = error.chain();
  if (auto written = base::atomic_write_mkdirs(path, base::json::to_pretty(record)); !written.ok())
    base::diag("library", "picture failure record err for {}: {}", video.string(),
               written.error().chain());
}

bool blames_the_file(const base::Error& error) {
  // The exit kills the decoders still running; their failures are the exit's.
  return error.os_error() == 0 && !base::waited_children_ended();
}

}  // namespace tv
