#pragma once
// The clips as the clip lists read them on every render, from one
// process-wide `ClipRecordCache`: a render of an unchanged workspace reads
// nothing from disk.

#include <string_view>
#include <vector>

#include "ui/library/clip_record_cache.h"
#include "ui/library/library_listing.h"

namespace tv {

// The clips of one video, newest created first (equal times by folder name).
// Never fails: a missing or unreadable folder lists nothing, a damaged
// clip.json leaves its clip out.
std::vector<ListedClip> listed_video_clips(std::string_view video_uuid);

// The clips of every video the library listing holds as finished (no import
// stage pending), in the same order across videos.
ListedClips listed_ready_clips(const std::vector<ListedVideo>& library);

// Drops everything kept (benchmarks measure a first listing with it).
void forget_clip_listing();

}  // namespace tv
