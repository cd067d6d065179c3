#include "ui/library/video_actions.h"

#include <chrono>
#include <utility>

#include "app/collections.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/unicode.h"
#include "clips/clip_record.h"
#include "media/import/link_import.h"
#include "media/jobs.h"
#include "media/library/folders.h"
#include "media/library/library.h"
#include "reactive/async/blocking.h"
#include "ui/library/collection_actions.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

constexpr auto kJobsWindDown = std::chrono::seconds(10);

std::vector<std::string> selection_member_ids(const RootCells& cells) {
  std::vector<std::string> ids;
  for (const std::string& p : cells.video_selection.peek())
    if (auto stem = video_member_id(p)) ids.push_back(std::move(*stem));
  return ids;
}

// The clips folder is found by the stem alone, so a path from anywhere else
// naming some video's id must not take that video's clips: only a file in
// its own folder (named by the same id) directly in the library counts.
bool is_library_video_path(const fs::path& video, const std::string& stem) {
  auto library = original_videos_dir();
  if (!library.ok() || base::has_dot_components(video)) return false;
  const fs::path folder = video.parent_path();
  return folder.filename() == stem && base::is_direct_child(*library, folder);
}

rx::Task<void> wait_then_remove(RootCells cells, fs::path video, LibraryRemovals removals,
                                std::function<void(const LibraryRemovals&)> remove) {
  auto job = rx::run_blocking([video, removals = std::move(removals), remove = std::move(remove)] {
    removals.wait_jobs_stopped(video);
    remove(removals);
  });
  auto joined = co_await job;
  if (!joined.ok()) base::diag("library", "removal of {} failed: {}", video.string(), joined.error().message);
  videos_being_removed().write()->erase(video.string());
  // The listing shows what is left on disk now, not at the next refresh.
  cells.library_revision.set(cells.library_revision.peek() + 1);
}

}  // namespace

std::optional<std::string> video_member_id(const fs::path& path) {
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::string stem = name.stem().string();
  if (stem.empty() || !base::text::is_valid_utf8(stem)) return std::nullopt;
  return stem;
}

LibraryRemovals real_library_removals() {
  return {
      [](const fs::path& video) { JobRegistry::global().cancel_video(video); },
      [](const fs::path& video) {
        // A download's children are killed and reaped within moments, and an
        // analysis ends its current step (a thumbnail, which makes its folder
        // again); the video's folder must not go while either can still write.
        if (!JobRegistry::global().wait_all_stopped(video, kJobsWindDown))
          base::diag("library", "a cancelled job of {} is still running", video.string());
      },
      [](std::string_view uuid) { return delete_video_clips(uuid); },
      [](const fs::path& video) { return delete_video(video); },
      [](const fs::path& video) { return discard_import_folder(video); },
  };
}

LibraryRemovals& library_removals() {
  static LibraryRemovals removals = real_library_removals();
  return removals;
}

const rx::Signal<std::set<std::string>>& videos_being_removed() {
  static rx::Signal<std::set<std::string>> removing;
  return removing;
}

void remove_after_jobs_stop(const RootCells& cells, const fs::path& video,
                            std::function<void(const LibraryRemovals&)> remove) {
  // A second removal of the same video (its download row and its card, say)
  // would only fail on the folder the first one takes.
  if (!videos_being_removed().write()->insert(video.string()).second) return;
  const LibraryRemovals removals = library_removals();
  // Jobs still writing transcripts, scenes or clips are told to stop before
  // anything of the video goes, so none recreates a folder being removed.
  removals.cancel_jobs(video);
  // Owned by the process, not the pane: the removal runs to its end even when
  // the pane or the root is gone meanwhile.
  rx::process_scope().spawn(wait_then_remove(cells, video, removals, std::move(remove)));
}

void remove_video_and_clips(const RootCells& cells, const fs::path& video, const RemovalLog& log) {
  remove_after_jobs_stop(
      cells, video,
      [video, tag = std::string(log.tag), clips_failed = std::string(log.clips_failed),
       video_failed = std::string(log.video_failed)](const LibraryRemovals& removals) {
        if (auto stem = video_member_id(video); stem && is_library_video_path(video, *stem))
          if (auto done = removals.delete_clips(*stem); !done)
            base::diag(tag, "{} for {}: {}", clips_failed, *stem, done.error().chain());
        if (auto done = removals.delete_video(video); !done)
          base::diag(tag, "{} for {}: {}", video_failed, video.string(), done.error().chain());
      });
}

void toggle_video_card_favorite(const RootCells& cells, const std::string& stem) {
  Favorites favorites = cells.favorites.peek();
  if (!favorites.videos.erase(stem)) favorites.videos.insert(stem);
  cells.favorites.set(favorites);
  favorites_saver().submit(std::move(favorites));
}

namespace {

CollectionCells video_collection_cells(const RootCells& cells) {
  return {CollectionKind::Videos, "Videos", cells.video_collections, cells.videos_collection_filter,
          cells.videos_pending_collection};
}

}  // namespace

void change_video_collection_filter(const RootCells& cells, const std::string& value) {
  change_collection_filter(video_collection_cells(cells), value);
}

void add_video_selection_to_collection(const RootCells& cells, const std::string& value) {
  add_ids_to_collection(video_collection_cells(cells), value, selection_member_ids(cells));
}

void create_video_collection(const RootCells& cells, const std::string& name) {
  create_collection_from_prompt(video_collection_cells(cells), name);
}

void cancel_video_collection_prompt(const RootCells& cells) {
  cells.videos_pending_collection.set(std::nullopt);
}

void clear_video_selection(const RootCells& cells) {
  cells.video_selection.set({});
}

std::uint64_t count_video_clips(const std::vector<fs::path>& videos) {
  std::uint64_t count = 0;
  for (const fs::path& video : videos) {
    auto stem = video_member_id(video);
    if (!stem || !is_library_video_path(video, *stem)) continue;
    auto dir = video_clips_dir(*stem);
    if (!dir.ok()) continue;
    std::error_code ec;
    fs::directory_iterator it(*dir, ec);
    if (ec) continue;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      std::error_code file_ec;
      if (fs::is_regular_file(it->path() / "clip.json", file_ec)) ++count;
    }
  }
  return count;
}

void request_video_delete(const RootCells& cells) {
  const auto& selection = cells.video_selection.peek();
  if (selection.empty()) return;
  PendingVideoDelete pending;
  for (const std::string& p : selection) pending.paths.emplace_back(p);
  pending.clip_count = count_video_clips(pending.paths);
  cells.videos_pending_delete.set(std::move(pending));
}

void request_one_video_delete(const RootCells& cells, const fs::path& video) {
  PendingVideoDelete pending;
  pending.paths = {video};
  pending.clip_count = count_video_clips(pending.paths);
  cells.videos_pending_delete.set(std::move(pending));
}

void cancel_video_delete(const RootCells& cells) {
  cells.videos_pending_delete.set(std::nullopt);
}

void delete_pending_videos(const RootCells& cells) {
  const auto pending = cells.videos_pending_delete.peek();
  if (!pending) return;
  for (const fs::path& p : pending->paths) {
    const auto& open = cells.open_video.peek();
    if (open && open->path == p) {
      cells.open_video.set(std::nullopt);
      cells.current_view.set(view::kVideos);
    }
    remove_video_and_clips(cells, p, {"library", "clip-dir delete err", "delete err"});
  }
  cells.video_selection.set({});
  cells.videos_pending_delete.set(std::nullopt);
}

VideoDeleteTexts video_delete_texts(std::size_t n, std::uint64_t clips) {
  VideoDeleteTexts t;
  t.title = n == 1 ? "Delete video?" : fmt::format("Delete {} videos?", n);
  if (clips == 0) {
    t.message = n == 1 ? "This removes the video and all its import data."
                       : fmt::format("This removes {} videos and all their import data.", n);
    return t;
  }
  const std::string clip_text = clips == 1 ? "1 clip" : fmt::format("{} clips", clips);
  t.message = n == 1 ? fmt::format("This will also delete the {} created from this video. "
                                    "This can't be undone.",
                                    clip_text)
                     : fmt::format("This will also delete the {} created from these videos. "
                                   "This can't be undone.",
                                   clip_text);
  return t;
}

}  // namespace tv
