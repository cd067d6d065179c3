#pragma once
// What the Videos pane's controls do: stars, collection filter and prompt,
// adding the selection to a collection, and deleting the selected videos with
// their clips. Favourites and collections change in memory first and are
// saved by the one writer of each file, which always ends on the latest
// value; deletions stop the video's jobs at once and remove its folders off
// the window's thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "reactive/signal.h"
#include "ui/root/root_cells.h"

namespace tv {

// The removals behind deletions and cancels, and the stop of a video's jobs
// that precedes them. Tests replace them to watch the order.
struct LibraryRemovals {
  // Raises the stop flag of every job of the video; returns at once.
  std::function<void(const std::filesystem::path&)> cancel_jobs;
  // Blocks until every cancelled job of the video has ended (or the wait
  // gave up); runs on the blocking pool, never on the window's thread.
  std::function<void(const std::filesystem::path&)> wait_jobs_stopped;
  std::function<base::Status(std::string_view video_uuid)> delete_clips;
  std::function<base::Status(const std::filesystem::path&)> delete_video;
  std::function<base::Status(const std::filesystem::path&)> discard_import_folder;
};
LibraryRemovals real_library_removals();
// The process's removals (the real ones unless a test installed others).
LibraryRemovals& library_removals();

// The video's id in favourites, collections and the clips folder: its file
// stem, when there is one and it is valid UTF-8.
std::optional<std::string> video_member_id(const std::filesystem::path& path);

// How a removal's failures are logged: "[tag] <lead> for <what>: <error>".
struct RemovalLog {
  std::string_view tag;
  std::string_view clips_failed;
  std::string_view video_failed;
};
// Videos (and downloads, by their path) whose removal is under way: the
// panes leave them out from the click on, not only once their folders went.
const rx::Signal<std::set<std::string>>& videos_being_removed();

// Raises the stop flags of the video's jobs and returns. On the blocking
// pool it then waits for those jobs to end, so that none writes into (or
// makes again) a folder being removed, and runs `remove` with the removals in
// force at the call; the library panes list again afterwards. A download
// takes seconds to wind down: the window never waits for it. Nothing happens
// for a video whose removal is under way already.
void remove_after_jobs_stop(const RootCells& cells, const std::filesystem::path& video,
                            std::function<void(const LibraryRemovals&)> remove);

// Stops the video's jobs, then removes its clips folder and its library
// folder (see remove_after_jobs_stop); each failure is logged and the rest
// still runs.
void remove_video_and_clips(const RootCells& cells, const std::filesystem::path& video,
                            const RemovalLog& log);

void toggle_video_card_favorite(const RootCells& cells, const std::string& stem);
void change_video_collection_filter(const RootCells& cells, const std::string& value);
void add_video_selection_to_collection(const RootCells& cells, const std::string& value);
void create_video_collection(const RootCells& cells, const std::string& name);
void cancel_video_collection_prompt(const RootCells& cells);
void clear_video_selection(const RootCells& cells);
void request_video_delete(const RootCells& cells);
// Asks the same question for one video, whether selected or not.
void request_one_video_delete(const RootCells& cells, const std::filesystem::path& video);
void cancel_video_delete(const RootCells& cells);
void delete_pending_videos(const RootCells& cells);

// Clips of the videos: one per clip folder holding a clip.json file.
std::uint64_t count_video_clips(const std::vector<std::filesystem::path>& videos);

// The confirmation's texts for n videos with c clips.
struct VideoDeleteTexts {
  std::string title;
  std::string message;
};
VideoDeleteTexts video_delete_texts(std::size_t n, std::uint64_t clips);

}  // namespace tv
