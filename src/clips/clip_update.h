#pragma once
// The one read-modify-write of an existing clip.json: whoever changes part
// of a clip (its title, its range) re-reads the file under CLIP_JSON_LOCK,
// changes only that part and writes it back, so changes made meanwhile on
// other threads survive.

#include <functional>
#include <string_view>

#include "base/error.h"
#include "clips/clip_record.h"

namespace tv {

// The clip's clip.json as stored, after its queued changes. Errors:
// "read {path}", "parse {path}", the workspace's error.
base::Result<Clip> read_clip_json(std::string_view video_uuid, std::string_view clip_uuid);

// The clip as written, after the file's queued changes. Never creates the
// clip's folder: a clip deleted meanwhile stays deleted. Errors:
// "read {path}", "parse {path}", "write {path}" (with their causes), the
// workspace's error.
base::Result<Clip> update_clip_json(std::string_view video_uuid, std::string_view clip_uuid,
                                    const std::function<void(Clip&)>& change);

// As update_clip_json, but queued (app/record_writes.h): returns before the
// disk is touched. A failure is logged as "[{tag}] {what} err: {error}".
void queue_clip_json_update(std::string_view video_uuid, std::string_view clip_uuid,
                            std::function<void(Clip&)> change, std::string tag, std::string what);

}  // namespace tv
