#include "ui/library/clip_listing.h"

#include <string>
#include <unordered_set>

#include "base/fs.h"
#include "media/library/folders.h"

namespace tv {

namespace {

ClipRecordCache& clip_records() {
  // Never destroyed: a detached job may still use it while the process exits.
  static ClipRecordCache& cache = *new ClipRecordCache;
  return cache;
}

}  // namespace

std::vector<ListedClip> listed_video_clips(std::string_view video_uuid) {
  if (!base::is_single_component(video_uuid)) return {};
  auto root = clips_dir();
  if (!root) return {};
  return *clip_records().clips_of_video(*root, std::string(video_uuid));
}

ListedClips listed_ready_clips(const std::vector<ListedVideo>& library) {
  auto root = clips_dir();
  if (!root) return std::make_shared<const std::vector<ListedClip>>();
  // The library listing already knows which imports finished, from each
  // video's info.json read once per change.
  std::unordered_set<std::string> finished;
  for (const ListedVideo& v : library)
    if (v.finished) finished.insert(v.video->id);
  return clip_records().clips_of(*root, finished);
}

void forget_clip_listing() { clip_records().forget(); }

}  // namespace tv
