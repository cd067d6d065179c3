/*
 * Remembers, per video and metadata field, the reason the latest generation failed. One mutex
 * guards one in-memory map; noting overwrites the earlier reason, clearing an absent one does
 * nothing, and reading hands out a copy.
 */
#include "media/video_metadata/generation_outcome.h"

#include <map>
#include <mutex>
#include <utility>

namespace tv {

namespace fs = std::filesystem;

namespace {

using Key = std::pair<fs::path, MetadataField>;

std::mutex mu;
// Does no locking itself, so callers must hold mu for as long as they use the reference.
std::map<Key, std::string>& failures() {
  static std::map<Key, std::string> m;
  return m;
}

// Normalising makes "/a/./b" and "/a/b" one key. It works on the text of the path alone, so a
// symlink and its target stay separate.
Key key_of(const fs::path& video, MetadataField field) { return {video.lexically_normal(), field}; }

}  // namespace

void note_generation_failure(const fs::path& video, MetadataField field, std::string why) {
  std::lock_guard lock(mu);
  failures()[key_of(video, field)] = std::move(why);
}

void clear_generation_failure(const fs::path& video, MetadataField field) {
  std::lock_guard lock(mu);
  failures().erase(key_of(video, field));
}

std::optional<std::string> generation_failure(const fs::path& video, MetadataField field) {
  std::lock_guard lock(mu);
  auto it = failures().find(key_of(video, field));
  if (it == failures().end()) return std::nullopt;
  return it->second;
}

}  // namespace tv
