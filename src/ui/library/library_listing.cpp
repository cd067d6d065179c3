#include "ui/library/library_listing.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "base/file_stamp.h"
#include "base/unique_fd.h"
#include "media/covers.h"
#include "media/import_status.h"
#include "media/library/folders.h"
#include "media/scene_report.h"
#include "media/transcript_file.h"
#include "ui/library/video_list.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// Every file a folder's row is made from, relative to the library and
// worked out once: the folder itself (a video file appearing or going
// changes it) and its record, then, once the folder holds a video, the file,
// its scene report and its cover (and the cover's folder when it is not the
// video's).
struct Watched {
  std::array<fs::path, 6> paths;
  std::size_t count = 2;

  explicit Watched(const fs::path& name) : paths{name, name / "info.json"} {}
  void add_video(const fs::path& library, const fs::path& video) {
    const fs::path cover = video_cover_path(video);
    paths[2] = video.lexically_relative(library);
    paths[3] = scene_report_path(video).lexically_relative(library);
    paths[4] = cover.lexically_relative(library);
    count = 5;
    if (cover.parent_path() != video.parent_path()) paths[count++] = cover.parent_path().lexically_relative(library);
  }
};
using Stamps = std::array<std::optional<base::FileStamp>, 6>;

Stamps stamps_of(int library_fd, const Watched& w) {
  Stamps s{};
  for (std::size_t i = 0; i < w.count; ++i) s[i] = base::file_stamp_at(library_fd, w.paths[i]);
  return s;
}

// The record is read once for the row, its state and its sort key.
std::optional<ListedVideo> build_row(const fs::path& folder) {
  auto found = library_row_with_record(folder);
  if (!found) return std::nullopt;
  ListedVideo listed;
  listed.finished = import_finished(found->info ? found->info->import_status : ImportStatus{});
  listed.sort_key = video_sort_key(found->row, found->info);
  listed.video = std::move(found->row);
  return listed;
}

struct FolderEntry {
  explicit FolderEntry(const fs::path& name) : watched(name) {}
  Watched watched;
  Stamps stamps{};
  std::optional<ListedVideo> row;
  bool seen = false;

  void rebuild(const fs::path& library, int library_fd) {
    watched = Watched(watched.paths[0]);
    row = build_row(library / watched.paths[0]);
    if (row) watched.add_video(library, row->video.path);
    // Stamped after the build, which may itself refresh info.json.
    stamps = stamps_of(library_fd, watched);
  }
};

struct ListingCache {
  std::mutex mu;
  fs::path library;
  // By folder name: a cheap key, and the folder's path is in the entry.
  std::unordered_map<std::string, FolderEntry> folders;
  LibraryListing last;
};

ListingCache& listing_cache() {
  // Never destroyed: a detached job may still use it while the process exits.
  static ListingCache& cache = *new ListingCache;
  return cache;
}

struct TranscriptEntry {
  std::optional<base::FileStamp> stamp;
  std::optional<std::string> text;
};

struct TranscriptCache {
  std::mutex mu;
  std::map<fs::path, TranscriptEntry> entries;
};

TranscriptCache& transcript_cache() {
  // Never destroyed: a detached job may still use it while the process exits.
  static TranscriptCache& cache = *new TranscriptCache;
  return cache;
}

}  // namespace

LibraryListing list_library() {
  ListingCache& cache = listing_cache();
  std::lock_guard lk(cache.mu);
  auto library = original_videos_dir();
  if (!library.ok()) return std::make_shared<std::vector<ListedVideo>>();
  if (cache.library != *library) {
    cache.library = *library;
    cache.folders.clear();
    cache.last.reset();
  }
  const base::UniqueFd library_fd(::open(library->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::error_code ec;
  fs::directory_iterator it(*library, ec);
  if (ec || !library_fd.valid()) return std::make_shared<std::vector<ListedVideo>>();
  bool changed = !cache.last;
  for (auto& [name, entry] : cache.folders) entry.seen = false;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code dir_ec;
    if (!it->is_directory(dir_ec)) continue;
    const fs::path name = it->path().filename();
    auto [found, added] = cache.folders.try_emplace(name.string(), name);
    FolderEntry& entry = found->second;
    entry.seen = true;
    if (added || stamps_of(library_fd.get(), entry.watched) != entry.stamps) {
      entry.rebuild(*library, library_fd.get());
      changed = true;
    }
  }
  changed |= std::erase_if(cache.folders, [](const auto& kv) { return !kv.second.seen; }) > 0;
  if (!changed) return cache.last;

  std::vector<LibraryVideo> rows;
  std::unordered_map<std::string, const ListedVideo*> by_path;
  for (const auto& [name, entry] : cache.folders)
    if (entry.row) {
      rows.push_back(entry.row->video);
      by_path.emplace(entry.row->video.path.string(), &*entry.row);
    }
  // Folder order varies with the listing; sort as `scan_library` does from
  // the same order it reads, the folders' names.
  std::sort(rows.begin(), rows.end(), [](const LibraryVideo& a, const LibraryVideo& b) {
    return a.path.parent_path().filename().native() < b.path.parent_path().filename().native();
  });
  sort_library_rows(rows);
  auto listing = std::make_shared<std::vector<ListedVideo>>();
  listing->reserve(rows.size());
  for (LibraryVideo& row : rows) {
    const ListedVideo* source = by_path.at(row.path.string());
    listing->push_back({std::move(row), source->finished, source->sort_key});
  }
  cache.last = std::move(listing);
  return cache.last;
}

std::optional<std::string> cached_transcript_text(const fs::path& video) {
  TranscriptCache& cache = transcript_cache();
  const auto stamp = base::file_stamp(transcript_json_path(video));
  std::lock_guard lk(cache.mu);
  auto found = cache.entries.find(video);
  if (found != cache.entries.end() && found->second.stamp == stamp) return found->second.text;
  TranscriptEntry entry{stamp, stamp ? read_transcript_text(video) : std::nullopt};
  auto text = entry.text;
  cache.entries.insert_or_assign(video, std::move(entry));
  return text;
}

void forget_library_listing() {
  {
    ListingCache& cache = listing_cache();
    std::lock_guard lk(cache.mu);
    cache.library.clear();
    cache.folders.clear();
    cache.last.reset();
  }
  TranscriptCache& cache = transcript_cache();
  std::lock_guard lk(cache.mu);
  cache.entries.clear();
}

}  // namespace tv
