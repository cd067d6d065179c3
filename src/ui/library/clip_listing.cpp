#include "ui/library/clip_listing.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "base/file_stamp.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/unicode.h"
#include "clips/exports.h"
#include "media/library/folders.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

struct KeptClip {
  base::FileStamp clip_stamp;
  std::optional<base::FileStamp> exports_stamp;
  ListedClip listed;
};

// Video clips folder -> clip folder name -> what was read there.
using KeptVideo = std::map<std::string, KeptClip>;

std::mutex& kept_mutex() {
  static std::mutex mu;
  return mu;
}

std::map<fs::path, KeptVideo>& kept() {
  static auto* k = new std::map<fs::path, KeptVideo>();
  return *k;
}

bool exports_listed(const Clip& clip) {
  const auto file = read_exports_file(clip.video_uuid, clip.uuid);
  return file && !file->exports.empty();
}

// The clip's cover as clip_cover_url's server picks it: the first of these.
std::int64_t cover_version_in(const fs::path& folder) {
  for (const char* name : {"cover.webp", "cover.jpg"})
    if (auto stamp = base::file_stamp(folder / name))
      return std::max<std::int64_t>(1, stamp->mtime_sec * 1'000'000'000 + stamp->mtime_nsec);
  return 0;
}

// The clip of one folder: kept when both files' stamps are those it was read
// with, else read again. The stamps are taken before the reads, so a write
// landing during a read is seen at the next listing.
std::optional<ListedClip> clip_in(const fs::path& folder, const std::string& name,
                                  const KeptVideo& before, KeptVideo& after) {
  const auto clip_stamp = base::file_stamp(folder / "clip.json");
  if (!clip_stamp) return std::nullopt;
  const auto exports_stamp = base::file_stamp(folder / "exports.json");
  if (auto it = before.find(name); it != before.end() && it->second.clip_stamp == *clip_stamp &&
                                   it->second.exports_stamp == exports_stamp) {
    KeptClip& kept_clip = after.emplace(name, it->second).first->second;
    if (!kept_clip.listed.clip) return std::nullopt;
    kept_clip.listed.cover_version = cover_version_in(folder);
    return kept_clip.listed;
  }
  auto bytes = base::read_file(folder / "clip.json");
  auto parsed = bytes ? parse_clip(*bytes) : base::Result<Clip>(bytes.error());
  if (!parsed) {
    // Kept as unreadable until the file changes, so the line is written once.
    base::diag("clips", "skipping {}: {}", (folder / "clip.json").string(), parsed.error().chain());
    after.emplace(name, KeptClip{*clip_stamp, exports_stamp, ListedClip{}});
    return std::nullopt;
  }
  Clip clip = std::move(parsed).value();
  clip.modified_at_unix =
      clip_stamp->mtime_sec > 0 ? static_cast<std::uint64_t>(clip_stamp->mtime_sec) : 0;
  ListedClip listed;
  listed.has_exports = exports_listed(clip);
  listed.cover_version = cover_version_in(folder);
  listed.clip = std::make_shared<const Clip>(std::move(clip));
  after.emplace(name, KeptClip{*clip_stamp, exports_stamp, listed});
  return listed;
}

void newest_first(std::vector<ListedClip>& clips) {
  std::sort(clips.begin(), clips.end(), [](const ListedClip& a, const ListedClip& b) {
    if (a.clip->created_at_unix != b.clip->created_at_unix)
      return a.clip->created_at_unix > b.clip->created_at_unix;
    if (a.clip->video_uuid != b.clip->video_uuid) return a.clip->video_uuid < b.clip->video_uuid;
    return a.clip->uuid < b.clip->uuid;
  });
}

void append_clips_of(const fs::path& video_folder, std::vector<ListedClip>& out) {
  KeptVideo before;
  {
    std::lock_guard lk(kept_mutex());
    if (auto it = kept().find(video_folder); it != kept().end()) before = it->second;
  }
  KeptVideo after;
  std::error_code ec;
  for (fs::directory_iterator it(video_folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_directory(type_ec)) continue;
    if (auto clip = clip_in(it->path(), it->path().filename().string(), before, after))
      out.push_back(std::move(*clip));
  }
  std::lock_guard lk(kept_mutex());
  if (after.empty())
    kept().erase(video_folder);
  else
    kept()[video_folder] = std::move(after);
}

}  // namespace

std::vector<ListedClip> listed_video_clips(std::string_view video_uuid) {
  std::vector<ListedClip> out;
  if (!base::is_single_component(video_uuid)) return out;
  auto root = clips_dir();
  if (!root) return out;
  append_clips_of(*root / std::string(video_uuid), out);
  newest_first(out);
  return out;
}

std::vector<ListedClip> listed_ready_clips(const std::vector<ListedVideo>& library) {
  std::vector<ListedClip> out;
  auto root = clips_dir();
  if (!root) return out;
  // The library listing already knows which imports finished, from each
  // video's info.json read once per change.
  std::unordered_set<std::string> finished;
  for (const ListedVideo& v : library)
    if (v.finished) finished.insert(v.video->id);
  std::error_code ec;
  for (fs::directory_iterator it(*root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code type_ec;
    if (!it->is_directory(type_ec) || !base::text::is_valid_utf8(name) || !finished.contains(name))
      continue;
    append_clips_of(it->path(), out);
  }
  newest_first(out);
  return out;
}

void forget_clip_listing() {
  std::lock_guard lk(kept_mutex());
  kept().clear();
}

}  // namespace tv
