#include "media/import/import_ended.h"

#include <map>
#include <mutex>

namespace tv {

namespace fs = std::filesystem;

namespace {

// By the video's folder: the sync walk names a video by its folder and
// the file name it assumes there, which need not be the file's own.
fs::path key_of(const fs::path& video) { return video.lexically_normal().parent_path(); }

struct Ended {
  std::mutex mu;
  std::map<fs::path, std::string> reasons;
};

Ended& ended() {
  static Ended e;
  return e;
}

}  // namespace

void note_import_ended(const fs::path& video, std::string reason) {
  std::lock_guard lock(ended().mu);
  ended().reasons[key_of(video)] = std::move(reason);
}

void clear_import_ended(const fs::path& video) {
  std::lock_guard lock(ended().mu);
  ended().reasons.erase(key_of(video));
}

std::optional<std::string> import_ended_reason(const fs::path& video) {
  std::lock_guard lock(ended().mu);
  auto it = ended().reasons.find(key_of(video));
  if (it == ended().reasons.end()) return std::nullopt;
  return it->second;
}

}  // namespace tv
