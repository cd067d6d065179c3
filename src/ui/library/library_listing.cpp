#include "ui/library/library_listing.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "base/cpus.h"
#include "base/file_stamp.h"
#include "base/thread_pool.h"
#include "base/unicode.h"
#include "base/unique_fd.h"
#include "media/covers.h"
#include "media/import_status.h"
#include "media/library/folders.h"
#include "media/scene_report.h"
#include "media/transcript_file.h"
#include "ui/library/library_change_watch.h"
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
  listed.lowered_title = base::text::to_lower(found->row.title);
  listed.video = std::make_shared<const LibraryVideo>(std::move(found->row));
  return listed;
}

struct FolderEntry {
  explicit FolderEntry(const fs::path& name) : watched(name) {}
  Watched watched;
  Stamps stamps{};
  std::optional<ListedVideo> row;
  bool built = false;
  bool seen = false;
  // The change watch vouches for this folder: no event, no change.
  bool trusted = false;

  std::string name() const { return watched.paths[0].native(); }
  // Watches go on before the stamps are taken, so that a change after them
  // is always reported.
  void place_watches(LibraryChangeWatch* watch, int library_fd) {
    const auto end = watched.paths.begin() + static_cast<std::ptrdiff_t>(watched.count);
    trusted = watch && watch->watch(library_fd, name(), std::vector<fs::path>(watched.paths.begin(), end));
  }
  // Rebuilds the row when a file it was made from changed; true then.
  bool refresh(const fs::path& library, int library_fd, LibraryChangeWatch* watch) {
    place_watches(watch, library_fd);
    const Watched read_from = watched;
    const Stamps before = stamps_of(library_fd, read_from);
    if (built && before == stamps) return false;
    built = true;
    watched = Watched(watched.paths[0]);
    row = build_row(library / watched.paths[0]);
    if (row) watched.add_video(library, row->video->path);
    place_watches(watch, library_fd);
    stamps = stamps_of(library_fd, watched);
    // A file known before the build keeps the stamp taken before it: a write
    // landing while the row was built (an import stage finishing) then shows
    // as a change at the next look instead of being taken as read. The build's
    // own refresh of info.json costs one more build, once.
    for (std::size_t i = 0; i < read_from.count && i < watched.count; ++i)
      if (read_from.paths[i] == watched.paths[i]) stamps[i] = before[i];
    return true;
  }
};

struct ListingCache {
  std::mutex mu;
  fs::path library;
  // By folder name: a cheap key, and the folder's path is in the entry.
  std::unordered_map<std::string, FolderEntry> folders;
  std::unique_ptr<LibraryChangeWatch> watch;
  LibraryListing last;

  void clear() {
    library.clear();
    folders.clear();
    watch.reset();
    last.reset();
  }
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

// Calls `f` for every index below `n`, on a few threads when there are many:
// the folders of a first listing are independent, and reading a few hundred
// of them one after another is most of a first render.
template <class F>
void for_each_index(std::size_t n, F f) {
  constexpr std::size_t kAlone = 32;
  if (n < kAlone) {
    for (std::size_t i = 0; i < n; ++i) f(i);
    return;
  }
  static base::ThreadPool pool(std::clamp(base::usable_cpus(), 2u, 4u) - 1);
  base::parallel_for(pool, n, f);
}

// Lists the library folder again: new folders get an entry, gone ones lose
// theirs. True when a folder came or went.
bool relist(ListingCache& cache, const fs::path& library) {
  std::error_code ec;
  fs::directory_iterator it(library, ec);
  if (ec) return false;
  bool changed = false;
  for (auto& [name, entry] : cache.folders) entry.seen = false;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code dir_ec;
    if (!it->is_directory(dir_ec)) continue;
    const fs::path name = it->path().filename();
    auto [found, added] = cache.folders.try_emplace(name.native(), name);
    found->second.seen = true;
    changed |= added;
  }
  changed |= std::erase_if(cache.folders, [&](const auto& kv) {
               if (kv.second.seen) return false;
               if (cache.watch) cache.watch->forget(kv.first);
               return true;
             }) > 0;
  return changed;
}

}  // namespace

LibraryListing list_library() {
  ListingCache& cache = listing_cache();
  std::lock_guard lk(cache.mu);
  auto library = original_videos_dir();
  if (!library.ok()) return std::make_shared<std::vector<ListedVideo>>();
  const base::UniqueFd library_fd(::open(library->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!library_fd.valid()) return std::make_shared<std::vector<ListedVideo>>();
  if (cache.library != *library) {
    cache.clear();
    cache.library = *library;
  }
  // Placed before the first listing, so nothing after it goes unheard. A new
  // watch reports everything as changed, so every folder is stamped and
  // watched again; the rows stay.
  if (!cache.watch || !cache.watch->alive())
    cache.watch = std::make_unique<LibraryChangeWatch>(*library, library_fd.get());
  const LibraryChangeWatch::Changes changes = cache.watch->take();
  bool changed = !cache.last;
  if (changes.listing) {
    if (!fs::is_directory(*library)) return std::make_shared<std::vector<ListedVideo>>();
    changed |= relist(cache, *library);
  }
  std::vector<FolderEntry*> to_check;
  for (auto& [name, entry] : cache.folders)
    if (!entry.built || !entry.trusted || changes.everything || changes.folders.contains(name))
      to_check.push_back(&entry);
  std::atomic<bool> rebuilt = false;
  for_each_index(to_check.size(), [&](std::size_t i) {
    if (to_check[i]->refresh(*library, library_fd.get(), cache.watch.get())) rebuilt = true;
  });
  if (!changed && !rebuilt) return cache.last;

  // `scan_library`'s order: the folders' names as it lists them, then the
  // lower-cased titles, kept stable.
  std::vector<std::pair<std::string_view, const ListedVideo*>> by_folder;
  for (const auto& [name, entry] : cache.folders)
    if (entry.row) by_folder.emplace_back(name, &*entry.row);
  std::sort(by_folder.begin(), by_folder.end());
  std::vector<const ListedVideo*> rows;
  rows.reserve(by_folder.size());
  for (const auto& [name, row] : by_folder) rows.push_back(row);
  // The same order `base::text::stable_sort_by_lower` gives, from the titles
  // each row lowered when it was built.
  std::stable_sort(rows.begin(), rows.end(), [](const ListedVideo* a, const ListedVideo* b) {
    return a->lowered_title < b->lowered_title;
  });
  auto listing = std::make_shared<std::vector<ListedVideo>>();
  listing->reserve(rows.size());
  for (const ListedVideo* row : rows) listing->push_back(*row);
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
    cache.clear();
  }
  TranscriptCache& cache = transcript_cache();
  std::lock_guard lk(cache.mu);
  cache.entries.clear();
}

}  // namespace tv
