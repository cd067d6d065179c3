#include "ui/library/library_listing.h"

#include <array>
#include <map>
#include <mutex>
#include <utility>

#include "base/fs.h"
#include "media/covers.h"
#include "media/import_status.h"
#include "media/library/folders.h"
#include "media/scene_report.h"
#include "media/transcript_file.h"
#include "ui/library/video_list.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// Every file a folder's row is made from; the video's own files only once
// the folder holds one (its appearing changes the folder's own stamp).
using Stamps = std::array<base::FileStamp, 6>;

Stamps stamps_of(const fs::path& folder, const std::optional<ListedVideo>& row) {
  Stamps s{};
  s[0] = base::file_stamp(folder);
  s[1] = base::file_stamp(folder / "info.json");
  if (row) {
    const fs::path& video = row->video.path;
    s[2] = base::file_stamp(video);
    s[3] = base::file_stamp(scene_report_path(video));
    const fs::path cover = video_cover_path(video);
    s[4] = base::file_stamp(cover);
    s[5] = base::file_stamp(cover.parent_path());
  }
  return s;
}

std::optional<ListedVideo> build_row(const fs::path& folder) {
  auto row = library_row(folder);
  if (!row) return std::nullopt;
  ListedVideo listed;
  listed.finished = import_finished(read_import_status(row->path));
  listed.sort_key = video_sort_key(*row);
  listed.video = std::move(*row);
  return listed;
}

struct FolderEntry {
  Stamps stamps{};
  std::optional<ListedVideo> row;
};

struct ListingCache {
  std::mutex mu;
  fs::path library;
  std::map<fs::path, FolderEntry> folders;
  LibraryListing last;
};

ListingCache& listing_cache() {
  static ListingCache cache;
  return cache;
}

struct TranscriptEntry {
  base::FileStamp stamp;
  std::optional<std::string> text;
};

struct TranscriptCache {
  std::mutex mu;
  std::map<fs::path, TranscriptEntry> entries;
};

TranscriptCache& transcript_cache() {
  static TranscriptCache cache;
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
  std::vector<fs::path> present;
  std::error_code ec;
  fs::directory_iterator it(*library, ec);
  if (ec) return std::make_shared<std::vector<ListedVideo>>();
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code dir_ec;
    if (it->is_directory(dir_ec)) present.push_back(it->path());
  }
  bool changed = !cache.last || present.size() != cache.folders.size();
  std::map<fs::path, FolderEntry> next;
  for (const fs::path& folder : present) {
    auto found = cache.folders.find(folder);
    if (found != cache.folders.end() &&
        stamps_of(folder, found->second.row) == found->second.stamps) {
      next.emplace(folder, std::move(found->second));
      continue;
    }
    changed = true;
    FolderEntry entry;
    entry.row = build_row(folder);
    // Stamped after the build, which may itself refresh info.json.
    entry.stamps = stamps_of(folder, entry.row);
    next.emplace(folder, std::move(entry));
  }
  cache.folders = std::move(next);
  if (!changed) return cache.last;

  std::vector<LibraryVideo> rows;
  std::map<fs::path, const ListedVideo*> by_path;
  for (const auto& [folder, entry] : cache.folders)
    if (entry.row) {
      rows.push_back(entry.row->video);
      by_path.emplace(entry.row->video.path, &*entry.row);
    }
  sort_library_rows(rows);
  auto listing = std::make_shared<std::vector<ListedVideo>>();
  listing->reserve(rows.size());
  for (LibraryVideo& row : rows) {
    const ListedVideo* source = by_path.at(row.path);
    listing->push_back({std::move(row), source->finished, source->sort_key});
  }
  cache.last = std::move(listing);
  return cache.last;
}

std::optional<std::string> cached_transcript_text(const fs::path& video) {
  TranscriptCache& cache = transcript_cache();
  const base::FileStamp stamp = base::file_stamp(transcript_json_path(video));
  std::lock_guard lk(cache.mu);
  auto found = cache.entries.find(video);
  if (found != cache.entries.end() && found->second.stamp == stamp) return found->second.text;
  TranscriptEntry entry{stamp, stamp.exists ? read_transcript_text(video) : std::nullopt};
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
