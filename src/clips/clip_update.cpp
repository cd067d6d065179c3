/*
 * Reads and changes the clip.json of an existing clip. Direct calls wait for the changes queued
 * for that path, then read or update at once; queued calls hand the same locked update to the
 * record writer and log a failure, since no caller is left to receive it.
 */
#include "clips/clip_update.h"

#include <mutex>

#include "app/record_writes.h"
#include "base/fs.h"
#include "base/log.h"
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

base::Result<Clip> update_clip_at(const std::filesystem::path& path,
                                  const std::function<void(Clip&)>& change) {
  // Held from the read to the write. Otherwise two threads could start from the same old record,
  // and the later write would drop the earlier change. `change` runs under the lock too, so it
  // must not update the same clip itself: the outer write would overwrite that at best.
  std::lock_guard lock(CLIP_JSON_LOCK);
  auto clip = read_clip_at(path);
  if (!clip) return clip.error();
  change(*clip);
  if (auto st = base::atomic_write(path, serialize_clip(*clip)); !st) return st.error();
  return clip;
}

}  // namespace

base::Result<Clip> read_clip_json(std::string_view video_uuid, std::string_view clip_uuid) {
  auto path = clip_json_path(video_uuid, clip_uuid);
  if (!path) return path.error();
  // Changes still in the queue are not in the file yet, and the caller would get an outdated clip.
  wait_for_record_writes(*path);
  return read_clip_at(*path);
}

base::Result<Clip> update_clip_json(std::string_view video_uuid, std::string_view clip_uuid,
                                    const std::function<void(Clip&)>& change) {
  auto path = clip_json_path(video_uuid, clip_uuid);
  if (!path) return path.error();
  // Before the lock, which the queued changes take to run.
  wait_for_record_writes(*path);
  return update_clip_at(*path, change);
}

void queue_clip_json_update(std::string_view video_uuid, std::string_view clip_uuid,
                            std::function<void(Clip&)> change, std::string tag, std::string what) {
  // The file is named now: a workspace switch before the write must not send
  // the change to another workspace's clip.
  auto path = clip_json_path(video_uuid, clip_uuid);
  if (!path) {
    base::diag(tag, "{} err: {}", what, path.error().chain());
    return;
  }
  queue_record_write(*path, [path = *path, change = std::move(change), tag = std::move(tag),
                             what = std::move(what)] {
    if (auto written = update_clip_at(path, change); !written)
      base::diag(tag, "{} err: {}", what, written.error().chain());
  });
}

}  // namespace tv
