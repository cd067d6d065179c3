#include "ui/library/clip_record_cache.h"

#include <fcntl.h>

#include <algorithm>
#include <utility>

#include "base/fs.h"
#include "base/log.h"
#include "base/unicode.h"
#include "base/unique_fd.h"
#include "clips/clip_params.h"
#include "clips/exports.h"
#include "clips/subtitles_file.h"
#include "render/render_driver.h"
#include "ui/library/library_change_watch.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

bool exports_listed(const fs::path& folder) {
  const auto bytes = base::read_file(folder / "exports.json");
  if (!bytes) return false;
  const auto file = parse_exports_file(*bytes);
  return file && !file->exports.empty();
}

// The clip's cover as clip_cover_url's server picks it: the first of these.
std::int64_t cover_version_in(const fs::path& folder) {
  for (const char* name : {"cover.webp", "cover.jpg"})
    if (auto stamp = base::file_stamp(folder / name))
      return std::max<std::int64_t>(1, stamp->mtime_sec * 1'000'000'000 + stamp->mtime_nsec);
  return 0;
}

// The length the editor gives the clip: its window as the parameters trim
// it, played without its pauses when it skips them, with its outro. A
// missing or damaged file reads as the editor reads it (the defaults, no
// subtitle words).
std::int64_t playing_length_ms(const fs::path& folder, const Clip& clip) {
  ClipParameters params = default_clip_params();
  if (auto bytes = base::read_file(folder / "params.json"))
    if (auto parsed = parse_clip_params(*bytes)) params = std::move(parsed).value();
  std::vector<SubtitleLine> lines;
  if (params.skip_silences)
    if (auto bytes = base::read_file(folder / "subtitles.json"))
      if (auto parsed = parse_subtitles_file(*bytes)) lines = std::move(parsed.value().lines);
  return render::export_length_ms(params, lines, params.start_ms.value_or(clip.start_ms),
                                  params.end_ms.value_or(clip.end_ms));
}

bool newer_first(const ListedClip& a, const ListedClip& b) {
  if (a.clip->created_at_unix != b.clip->created_at_unix) return a.clip->created_at_unix > b.clip->created_at_unix;
  if (a.clip->video_uuid != b.clip->video_uuid) return a.clip->video_uuid < b.clip->video_uuid;
  return a.clip->uuid < b.clip->uuid;
}

bool same_listing(const std::vector<ListedClip>& a, const std::vector<ListedClip>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ListedClip& x, const ListedClip& y) {
    return x.clip == y.clip && x.has_exports == y.has_exports && x.cover_version == y.cover_version &&
           x.length_ms == y.length_ms;
  });
}

}  // namespace

ClipRecordCache::ClipRecordCache(Watch watch) : mode_(watch) {}
ClipRecordCache::~ClipRecordCache() = default;

// The clip of one folder: kept when its files' stamps are those it was read
// with, else read again. The stamps are taken before the reads, so a write
// landing during a read is seen at the next look.
std::optional<ListedClip> ClipRecordCache::clip_in(const fs::path& folder, const std::string& name,
                                                   const VideoEntry& before, VideoEntry& after) {
  const auto clip_stamp = base::file_stamp(folder / "clip.json");
  if (!clip_stamp) return std::nullopt;
  const auto exports_stamp = base::file_stamp(folder / "exports.json");
  const auto params_stamp = base::file_stamp(folder / "params.json");
  const auto subtitles_stamp = base::file_stamp(folder / "subtitles.json");
  if (auto it = before.clips.find(name); it != before.clips.end() && it->second.clip_stamp == *clip_stamp &&
                                         it->second.exports_stamp == exports_stamp &&
                                         it->second.params_stamp == params_stamp &&
                                         it->second.subtitles_stamp == subtitles_stamp) {
    KeptClip& kept = after.clips.emplace(name, it->second).first->second;
    if (!kept.listed.clip) return std::nullopt;
    kept.listed.cover_version = cover_version_in(folder);
    return kept.listed;
  }
  auto bytes = base::read_file(folder / "clip.json");
  auto parsed = bytes ? parse_clip(*bytes) : base::Result<Clip>(bytes.error());
  if (!parsed) {
    // Kept as unreadable until the file changes, so the line is written once.
    base::diag("clips", "skipping {}: {}", (folder / "clip.json").string(), parsed.error().chain());
    after.clips.emplace(name, KeptClip{*clip_stamp, exports_stamp, params_stamp, subtitles_stamp, ListedClip{}});
    return std::nullopt;
  }
  Clip clip = std::move(parsed).value();
  clip.modified_at_unix = clip_stamp->mtime_sec > 0 ? static_cast<std::uint64_t>(clip_stamp->mtime_sec) : 0;
  ListedClip listed;
  listed.has_exports = exports_stamp && exports_listed(folder);
  listed.cover_version = cover_version_in(folder);
  listed.length_ms = playing_length_ms(folder, clip);
  if (clip.title) listed.lowered_title = std::make_shared<const std::string>(base::text::to_lower(*clip.title));
  listed.clip = std::make_shared<const Clip>(std::move(clip));
  after.clips.emplace(name, KeptClip{*clip_stamp, exports_stamp, params_stamp, subtitles_stamp, listed});
  return listed;
}

bool ClipRecordCache::refresh(int root_fd, const std::string& video, VideoEntry& entry) {
  entry.dirty = false;
  const fs::path folder = root_ / video;
  // The video's folder is watched before it is listed, so a clip folder made
  // after the listing is heard of; its clip folders before their files are
  // stamped, so a write after the stamp is.
  const bool watching = watch_ && watch_->alive();
  if (watching) (void)watch_->watch(root_fd, video, {fs::path(video)});
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  const bool missing = ec == std::errc::no_such_file_or_directory;
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_directory(type_ec)) names.push_back(it->path().filename().string());
  }
  if (!watching) {
    entry.trusted = false;
  } else if (missing) {
    // Its making is an event of the clips folder, which is watched.
    watch_->forget(video);
    entry.trusted = true;
  } else {
    // The records themselves too, as the library listing does: a write
    // through another hard link reports to the file, not to this folder.
    std::vector<fs::path> watched{fs::path(video)};
    for (const std::string& name : names) {
      const fs::path clip = fs::path(video) / name;
      watched.insert(watched.end(), {clip, clip / "clip.json", clip / "exports.json"});
    }
    entry.trusted = !ec && watch_->watch(root_fd, video, watched);
  }
  VideoEntry after;
  std::vector<ListedClip> listed;
  for (const std::string& name : names)
    if (auto clip = clip_in(folder / name, name, entry, after)) listed.push_back(std::move(*clip));
  std::sort(listed.begin(), listed.end(), newer_first);
  entry.clips = std::move(after.clips);
  entry.built = true;
  if (entry.listed && same_listing(*entry.listed, listed)) return false;
  entry.listed = std::make_shared<const std::vector<ListedClip>>(std::move(listed));
  ++changes_;
  return true;
}

void ClipRecordCache::take_changes(int root_fd) {
  if (mode_ == Watch::StampsOnly) return;
  // A new watch reports everything as changed at its first take.
  if (!watch_ || !watch_->alive()) watch_ = std::make_unique<LibraryChangeWatch>(root_, root_fd);
  const LibraryChangeWatch::Changes changes = watch_->take();
  if (changes.everything) {
    for (auto& [name, entry] : videos_) entry.dirty = true;
    return;
  }
  for (const std::string& name : changes.folders)
    if (auto found = videos_.find(name); found != videos_.end()) found->second.dirty = true;
}

base::UniqueFd ClipRecordCache::start_look(const fs::path& root) {
  if (root != root_) {
    drop_kept();
    root_ = root;
  }
  base::UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd.valid()) {
    drop_kept();
    return root_fd;
  }
  take_changes(root_fd.get());
  return root_fd;
}

ListedClips ClipRecordCache::clips_of_video(const fs::path& root, const std::string& video) {
  std::lock_guard lk(mu_);
  const base::UniqueFd root_fd = start_look(root);
  if (!root_fd.valid() || !base::is_single_component(video))
    return std::make_shared<const std::vector<ListedClip>>();
  VideoEntry& entry = videos_[video];
  if (!entry.built || !entry.trusted || entry.dirty) (void)refresh(root_fd.get(), video, entry);
  return entry.listed;
}

ListedClips ClipRecordCache::clips_of(const fs::path& root, const std::unordered_set<std::string>& videos) {
  std::lock_guard lk(mu_);
  const base::UniqueFd root_fd = start_look(root);
  if (!root_fd.valid()) return std::make_shared<const std::vector<ListedClip>>();
  std::vector<std::string> names;
  for (const std::string& v : videos)
    if (base::is_single_component(v)) names.push_back(v);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    VideoEntry& entry = videos_[name];
    if (!entry.built || !entry.trusted || entry.dirty) (void)refresh(root_fd.get(), name, entry);
  }
  if (last_ && names == last_videos_ && changes_ == last_changes_) return last_;
  auto all = std::make_shared<std::vector<ListedClip>>();
  for (const std::string& name : names) {
    const std::vector<ListedClip>& listed = *videos_[name].listed;
    all->insert(all->end(), listed.begin(), listed.end());
  }
  std::sort(all->begin(), all->end(), newer_first);
  last_ = std::move(all);
  last_videos_ = std::move(names);
  last_changes_ = changes_;
  return last_;
}

void ClipRecordCache::drop_kept() {
  watch_.reset();
  videos_.clear();
  last_.reset();
  last_videos_.clear();
}

void ClipRecordCache::forget() {
  std::lock_guard lk(mu_);
  drop_kept();
  root_.clear();
}

}  // namespace tv
