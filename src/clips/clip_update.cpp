#include "clips/clip_update.h"

#include <mutex>

#include "base/fs.h"
#include "clips/subtitles_file.h"
#include "media/library/folders.h"

namespace tv {

namespace {

base::Result<std::filesystem::path> clip_json_path(std::string_view video_uuid, std::string_view clip_uuid) {
  auto folder = clip_dir_path(video_uuid, clip_uuid);
  if (!folder) return folder.error();
  return *folder / "clip.json";
}

base::Result<Clip> read_clip_at(const std::filesystem::path& path) {
  auto bytes = base::read_file(path);
  if (!bytes) return base::Error("read " + path.string(), bytes.error());
  auto clip = parse_clip(*bytes);
  if (!clip) return base::Error("parse " + path.string(), clip.error());
  return clip;
}

}  // namespace

base::Result<Clip> read_clip_json(std::string_view video_uuid, std::string_view clip_uuid) {
  auto path = clip_json_path(video_uuid, clip_uuid);
  if (!path) return path.error();
  return read_clip_at(*path);
}

base::Result<Clip> update_clip_json(std::string_view video_uuid, std::string_view clip_uuid,
                                    const std::function<void(Clip&)>& change) {
  std::lock_guard lock(CLIP_JSON_LOCK);
  auto path = clip_json_path(video_uuid, clip_uuid);
  if (!path) return path.error();
  auto clip = read_clip_at(*path);
  if (!clip) return clip.error();
  change(*clip);
  if (auto st = base::atomic_write(*path, serialize_clip(*clip)); !st) return st.error();
  return clip;
}

}  // namespace tv
