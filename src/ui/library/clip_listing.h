#pragma once
// The clips as the clip lists read them on every render, kept between
// renders. The root renders twice a second and reading every clip.json of a
// large workspace takes a good part of that, so a clip is parsed again only
// when its clip.json or exports.json changed (size, modification time to the
// nanosecond, inode); an unchanged clip hands on the same object, which lets
// a card tell an unchanged clip by its pointer.

#include <memory>
#include <string_view>
#include <vector>

#include "clips/clip_record.h"
#include "ui/library/library_listing.h"

namespace tv {

struct ListedClip {
  // `modified_at_unix` is clip.json's modification time (0 when unreadable).
  std::shared_ptr<const Clip> clip;
  bool has_exports = false;  // exports.json lists at least one export
  // The cover file's modification time in nanoseconds, 0 while it has none:
  // a card's picture address carries it, so a cover that arrives after the
  // card (a sync bringing clip.json first) is fetched when it does.
  std::int64_t cover_version = 0;
};

// The clips of one video, newest created first (equal times by folder name).
// Never fails: a missing or unreadable folder lists nothing, a damaged
// clip.json leaves its clip out.
std::vector<ListedClip> listed_video_clips(std::string_view video_uuid);

// The clips of every video the library listing holds as finished (no import
// stage pending), in the same order across videos.
std::vector<ListedClip> listed_ready_clips(const std::vector<ListedVideo>& library);

// Drops everything kept (benchmarks measure a first listing with it).
void forget_clip_listing();

}  // namespace tv
