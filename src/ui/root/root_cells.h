#pragma once
// The root component's cells: the state that more than one screen, dialog or
// background task of the window needs. The root creates them once, on its
// first render, and hands them to children as props and to effects, callbacks
// and tasks by capture. A render never creates a cell conditionally, so every
// render sees the same cells; signing in or switching workspaces changes
// values, never cells.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/collections.h"
#include "app/session.h"
#include "app/update/manifest.h"
#include "clips/clip_record.h"
#include "clips/selection_clip.h"
#include "clips/view_enums.h"
#include "media/lang_prompt/language_question.h"
#include "reactive/eval.h"
#include "reactive/handle.h"
#include "reactive/signal.h"
#include "ui/root/app_view.h"
#include "ui/library/item_selection.h"
#include "ui/library/library_cells.h"
#include "ui/root/cell_types.h"
#include "ui/transcript/transcript_sync.h"
#include "app/social/drafts.h"
#include "app/social/scheduled_posts.h"

namespace tv::rx {
class Cx;
}

namespace tv {

template <class T>
using Cell = rx::Signal<T>;

// The clip open in the editor, after its video's file.
using OpenClip = std::pair<std::filesystem::path, Clip>;

// Who drives the native player: 0 nobody, 1 the library player, 2 the editor.
using PlaybackOwner = std::uint8_t;

inline constexpr std::uint32_t kSidebarMinWidth = 160;
inline constexpr std::uint32_t kSidebarMaxWidth = 480;
inline constexpr std::uint32_t kSidebarDefaultWidth = 200;

// A saved width clamped to the sidebar's range; the default when none is saved.
std::uint32_t initial_sidebar_width(std::optional<std::uint32_t> saved);

struct RootCells {
  // Session and workspace.
  Cell<std::optional<Session>> session;
  Cell<WorkspaceDialogRequest> workspace_dialog_request;
  Cell<bool> workspace_switching;
  Cell<std::uint32_t> sidebar_width;
  Cell<std::optional<std::uint64_t>> storage_used_bytes;
  Cell<bool> storage_usage_visible;
  Cell<std::optional<Manifest>> available_update;

  // Navigation and the open video or clip.
  Cell<AppView> current_view;
  Cell<std::optional<OpenVideo>> open_video;
  // The open video's file alone, kept in step with `open_video` for the
  // readers that need only the path (the transcript feed).
  Cell<std::optional<std::filesystem::path>> open_video_path;
  Cell<std::optional<OpenClip>> open_clip;
  Cell<std::uint64_t> library_revision;
  Cell<std::uint64_t> clips_revision;

  // Playback and the library player.
  Cell<PlaybackOwner> playback_owner;
  Cell<std::uint64_t> PLAYBACK_EPOCH;
  Cell<bool> player_paused;
  Cell<double> player_position_secs;
  Cell<double> player_shown_secs;  // the position the player's clock and seek fill show
  Cell<double> player_duration_secs;
  Cell<double> playback_speed;
  Cell<std::uint8_t> player_orientation;  // 0 horizontal, 1 vertical
  Cell<bool> subtitles_visible;
  Cell<double> player_center_percent;
  std::shared_ptr<bool> leave_transcript_armed;

  // Transcript view.
  Cell<std::optional<rx::EvalHandle>> transcript_controller;
  Cell<std::optional<rx::EvalHandle>> transcript_sync_script;
  Cell<std::optional<TranscriptSelection>> transcript_selection;
  Cell<std::set<std::uint64_t>> transcript_checked;
  Cell<std::string> transcript_search_query;
  Cell<std::uint64_t> transcript_search_match;
  Cell<TranscriptReveal> transcript_reveal;
  Cell<std::optional<std::string>> speaker_rename;
  Cell<std::optional<std::string>> clip_create_status;

  // Selections.
  Cell<std::set<std::string>> video_selection;
  Cell<std::optional<std::string>> video_selection_anchor;
  Cell<ItemSelection> image_selection;
  Cell<std::optional<std::string>> image_selection_anchor;
  Cell<ItemSelection> clip_selection;
  Cell<std::optional<std::string>> clip_selection_anchor;

  // Library lists, filters and collections.
  Cell<Favorites> favorites;
  Cell<std::vector<Collection>> video_collections;
  Cell<std::vector<Collection>> image_collections;
  Cell<std::string> videos_query;
  Cell<std::string> videos_search_scope;
  Cell<bool> videos_favorites_only;
  Cell<VideoSort> videos_sort;
  Cell<double> videos_zoom;
  Cell<LibraryGrouping> videos_grouping;
  Cell<std::optional<std::string>> videos_collection_filter;
  Cell<std::optional<PendingVideoDelete>> videos_pending_delete;
  // The "New collection" prompt is open while present: the members it will get.
  Cell<std::optional<std::vector<std::string>>> videos_pending_collection;
  Cell<std::string> images_query;
  Cell<std::string> images_search_scope;
  Cell<bool> images_favorites_only;
  Cell<ImageSort> images_sort;
  Cell<double> images_zoom;
  Cell<LibraryGrouping> images_grouping;
  Cell<std::optional<std::string>> images_collection_filter;
  // The paths the delete confirmation asks about, taken when it opened.
  Cell<std::optional<std::vector<std::string>>> images_pending_delete;
  // The "New collection" prompt is open while present: the members it will get.
  Cell<std::optional<std::vector<std::string>>> images_new_collection_open;
  Cell<std::string> audio_query;
  Cell<double> audio_zoom;
  Cell<std::string> clip_list_query;
  Cell<std::string> clip_list_scope;
  Cell<bool> clip_list_favorites_only;
  Cell<ClipSort> clip_sort;
  Cell<double> clip_list_zoom;
  Cell<LibraryGrouping> clip_grouping;
  Cell<std::uint64_t> clip_shuffle_seed;
  Cell<bool> clip_bulk_delete_open;
  Cell<std::optional<ClipDeleteTarget>> clip_pending_delete;

  // Metadata view.
  Cell<std::uint64_t> metadata_revision;
  Cell<std::map<std::string, CancelFlag>> metadata_generations;

  // Modals and dialogs.
  Cell<bool> preferences_open;
  Cell<bool> import_dialog_open;
  Cell<std::optional<std::string>> image_detail_open;
  Cell<bool> repost_settings_open;
  Cell<bool> new_post_open;
  Cell<std::optional<DraftToOpen>> draft_to_open;
  Cell<std::optional<ScheduledPostEdit>> editing_scheduled_post;

  // Imports and their pipelines.
  Cell<SceneViewState> scene_view_state;
  Cell<std::optional<VideoAnalysisProgress>> analysis_progress;
  Cell<std::optional<TranscriptionProgress>> transcription_progress;
  Cell<std::optional<ClipGenerationEvent>> clip_generation_event;
  Cell<std::optional<std::filesystem::path>> import_finished_banner;
  std::shared_ptr<AnalysisCancelHolder> analysis_cancel_flag;
  Cell<std::vector<PendingImport>> pending_imports;
  Cell<std::optional<std::string>> import_error;
  Cell<std::optional<LiveDurationRequest>> live_duration_request;
  // Move-only requests travel shared; none while no question is pending.
  Cell<std::shared_ptr<LanguageRequest>> language_request;

  // Social publishing.
  Cell<std::vector<Draft>> x_drafts;
  Cell<ScheduledCounts> scheduled_counts;
  Cell<std::uint64_t> social_refresh;

  // Ticks.
  Cell<std::uint64_t> half_second_tick;

  // The transcript view's last export result.
  Cell<std::optional<std::string>> transcript_export_status;
  // The root itself, for tasks a screen starts that must outlive the screen
  // (a clip being made while the editor opens over the transcript).
  rx::Handle root_tasks;
};

// What the first render reads from disk for the initial values; the
// defaults are the real readers.
struct RootCellSources {
  std::function<std::optional<Session>()> session;
  std::function<std::optional<std::uint32_t>()> saved_sidebar_width;
  std::function<Favorites()> favorites;
  std::function<std::vector<Collection>()> video_collections;
  std::function<std::vector<Collection>()> image_collections;
  std::function<std::vector<Draft>()> x_drafts;
};
RootCellSources real_root_cell_sources();

// Creates every cell on the first render and returns the same cells on every
// later one. The sources are called on the first render only.
RootCells& use_root_cells(rx::Cx& cx, const RootCellSources& sources);

// Owner 0, then the epoch moves so every player that is not the owner pauses.
void release_playback(const RootCells& cells);
void claim_playback(const RootCells& cells, PlaybackOwner owner);
void bump_playback_epoch(const RootCells& cells);

}  // namespace tv
