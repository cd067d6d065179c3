/*
 * Builds the state the root shares with its screens and tasks, and moves playback from one owner
 * to another. On the first render the sources are called for the session, sidebar width,
 * favourites, collections and drafts, while the other cells start from fixed values; the finished
 * set is then kept and handed out by reference. Having the sources passed in lets a caller supply
 * values without touching the disk. A change of playback owner is two writes, first the owner and
 * then the epoch.
 */
#include "ui/root/root_cells.h"

#include <algorithm>

#include "app/preferences.h"
#include "reactive/cx.h"
#include "ui/shell/x_drafts.h"

namespace tv {

std::uint32_t initial_sidebar_width(std::optional<std::uint32_t> saved) {
  // No saved width gives 200; a saved 90 becomes 160, 900 becomes 480 and 250 stays, so a stale or
  // damaged preference cannot push the sidebar out of its range.
  if (!saved) return kSidebarDefaultWidth;
  return std::clamp(*saved, kSidebarMinWidth, kSidebarMaxWidth);
}

RootCellSources real_root_cell_sources() {
  RootCellSources s;
  // Each source is a lambda, so filling this struct reads nothing yet; the readers run when
  // make_cells calls them.
  s.session = [] { return load_session(); };
  s.saved_sidebar_width = [] { return read_root_prefs().sidebar_width; };
  s.favorites = [] { return load_favorites(); };
  s.video_collections = [] { return load_collections(CollectionKind::Videos); };
  s.image_collections = [] { return load_collections(CollectionKind::Images); };
  s.x_drafts = [] { return initial_x_drafts(); };
  return s;
}

namespace {

template <class T>
Cell<T> cell(T v) {
  // The cell's type is deduced from the argument. Where that would be the wrong type it has to be
  // spelled out: cell(0) would make a Cell<int>, not the std::uint64_t cell a counter needs.
  return Cell<T>(std::move(v));
}

// Calls each source exactly once, in the order of the fields below. None may be an empty function,
// as calling that throws.
RootCells make_cells(const RootCellSources& src) {
  // Designated initializers must follow the order of declaration in RootCells, so a new field goes
  // in at the same place in both. `leave_transcript_armed` and `analysis_cancel_flag` are shared
  // pointers made here once, so copies of the struct captured by effects and tasks see the same
  // flag and holder.
  return RootCells{
      .session = cell(src.session()),
      .workspace_dialog_request = cell(WorkspaceDialogRequest{}),
      .workspace_switching = cell(false),
      .sidebar_width = cell(initial_sidebar_width(src.saved_sidebar_width())),
      .storage_used_bytes = cell<std::optional<std::uint64_t>>(std::nullopt),
      .storage_usage_visible = cell(false),
      .available_update = cell<std::optional<Manifest>>(std::nullopt),
      .current_view = cell<AppView>(view::kToday),
      .open_video = cell<std::optional<OpenVideo>>(std::nullopt),
      .open_video_path = {},
      .open_clip = cell<std::optional<OpenClip>>(std::nullopt),
      .library_revision = cell<std::uint64_t>(0),
      .clips_revision = cell<std::uint64_t>(0),
      .playback_owner = cell<PlaybackOwner>(0),
      .PLAYBACK_EPOCH = cell<std::uint64_t>(0),
      .player_paused = cell(true),
      .player_position_secs = cell(0.0),
      .player_shown_secs = cell(0.0),
      .player_duration_secs = cell(0.0),
      .playback_speed = cell(1.0),
      .player_orientation = cell<std::uint8_t>(0),
      .subtitles_visible = cell(true),
      .player_center_percent = cell(50.0),
      .leave_transcript_armed = std::make_shared<bool>(true),
      .transcript_controller = {},
      .transcript_sync_script = {},
      .transcript_selection = {},
      .transcript_checked = {},
      .transcript_search_query = {},
      .transcript_search_match = cell<std::uint64_t>(0),
      .transcript_reveal = {},
      .speaker_rename = {},
      .clip_create_status = {},
      .video_selection = {},
      .video_selection_anchor = {},
      .image_selection = {},
      .image_selection_anchor = {},
      .clip_selection = {},
      .clip_selection_anchor = {},
      .favorites = cell(src.favorites()),
      .video_collections = cell(src.video_collections()),
      .image_collections = cell(src.image_collections()),
      .videos_query = {},
      .videos_search_scope = cell<std::string>("title-transcript"),
      .videos_favorites_only = cell(false),
      .videos_sort = cell(VideoSort::DateDesc),
      .videos_zoom = cell(220.0),
      .videos_grouping = cell(LibraryGrouping::Flat),
      .videos_collection_filter = {},
      .videos_pending_delete = {},
      .videos_pending_collection = {},
      .images_query = {},
      .images_search_scope = {},
      .images_favorites_only = cell(false),
      .images_sort = cell(ImageSort::DateDesc),
      .images_zoom = cell(220.0),
      .images_grouping = cell(LibraryGrouping::Flat),
      .images_collection_filter = {},
      .images_pending_delete = {},
      .images_new_collection_open = {},
      .audio_query = {},
      .audio_zoom = cell(220.0),
      .clip_list_query = {},
      .clip_list_scope = cell<std::string>("title-transcript"),
      .clip_list_favorites_only = cell(false),
      .clip_sort = cell(ClipSort::DateDesc),
      .clip_list_zoom = cell(220.0),
      .clip_grouping = cell(LibraryGrouping::Flat),
      .clip_shuffle_seed = cell<std::uint64_t>(0),
      .clip_bulk_delete_open = cell(false),
      .clip_pending_delete = {},
      .metadata_revision = cell<std::uint64_t>(0),
      .metadata_generations = {},
      .preferences_open = cell(false),
      .import_dialog_open = cell(false),
      .image_detail_open = {},
      .repost_settings_open = cell(false),
      .new_post_open = cell(false),
      .draft_to_open = {},
      .editing_scheduled_post = {},
      .scene_view_state = {},
      .analysis_progress = {},
      .transcription_progress = {},
      .clip_generation_event = {},
      .import_finished_banner = {},
      .analysis_cancel_flag = std::make_shared<AnalysisCancelHolder>(
          std::make_shared<CancelFlag>(std::make_shared<std::atomic<bool>>(false))),
      .pending_imports = {},
      .import_error = {},
      .live_duration_request = {},
      .language_request = {},
      .x_drafts = cell(src.x_drafts()),
      .scheduled_counts = cell(ScheduledCounts{0, 0}),
      .social_refresh = cell<std::uint64_t>(0),
      .half_second_tick = cell<std::uint64_t>(0),
      .transcript_export_status = {},
      .root_tasks = {},
  };
}

}  // namespace

RootCells& use_root_cells(rx::Cx& cx, const RootCellSources& sources) {
  // The lambda may capture `sources` by reference because it runs, if at all, during this call.
  // Different sources passed on a later render have no effect.
  return cx.once([&] {
    RootCells cells = make_cells(sources);
    // make_cells has no access to the root, so its handle is filled in here, before the struct is
    // stored and copies of it are handed out.
    cells.root_tasks = cx.handle();
    return cells;
  });
}

void bump_playback_epoch(const RootCells& cells) {
  // peek() and not read(): an effect that bumps the epoch would otherwise subscribe to the very
  // cell it sets and trigger itself again.
  cells.PLAYBACK_EPOCH.set(cells.PLAYBACK_EPOCH.peek() + 1);
}

void claim_playback(const RootCells& cells, PlaybackOwner owner) {
  // The owner goes first, so that whoever reacts to the new epoch already finds the new owner.
  // Claiming again for the same owner still bumps: two claims by owner 1 at epoch 4 end at epoch
  // 6.
  cells.playback_owner.set(owner);
  bump_playback_epoch(cells);
}

void release_playback(const RootCells& cells) {
  // Going through claim_playback makes a release move the epoch as well: owner 2 at epoch 7
  // becomes owner 0 at epoch 8.
  claim_playback(cells, 0);
}

}  // namespace tv
