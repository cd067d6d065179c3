#pragma once
// The left column of the main window: the workspace switcher, the navigation
// rows, the Importing and update pills, the footer with the sync dot and the
// storage caption, and the handle that resizes the column.
//
// The sidebar is not a component. The root calls use_sidebar_state on every
// render (before its login gate, so that a signed-out render calls the same
// hooks) and sidebar_pane while signed in; the sidebar's state, ticks and
// effect live in the root's scope, and whatever the sidebar reads during the
// render makes the root render again when it changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/session.h"
#include "app/update/manifest.h"
#include "base/error.h"
#include "reactive/element.h"
#include "reactive/handle.h"
#include "reactive/signal.h"
#include "ui/common/update_install.h"

namespace tv::rx {
class Cx;
}

namespace tv {

// Views the sidebar switches to (the root owns the numbering).
namespace sidebar_view {
inline constexpr std::uint8_t kVideos = 1;
inline constexpr std::uint8_t kClips = 7;
inline constexpr std::uint8_t kImports = 8;
inline constexpr std::uint8_t kToday = 9;
inline constexpr std::uint8_t kPosts = 10;
inline constexpr std::uint8_t kUpcoming = 11;
inline constexpr std::uint8_t kAnalytics = 12;
inline constexpr std::uint8_t kImages = 13;
inline constexpr std::uint8_t kAudio = 14;
inline constexpr std::uint8_t kMusicClips = 15;
inline constexpr std::uint8_t kTrailers = 16;
inline constexpr std::uint8_t kTeasers = 17;
inline constexpr std::uint8_t kDataViz = 18;
}  // namespace sidebar_view

// The resize handle's range.
inline constexpr std::uint32_t kSidebarDragMin = 160;
inline constexpr std::uint32_t kSidebarDragMax = 480;
// The cloud allowance shown after the cloud figure, in gigabytes.
inline constexpr std::uint64_t kCloudAllowanceGb = 1000;

// The scheduled posts' counts behind the Upcoming badge.
struct UpcomingCounts {
  std::uint32_t pending = 0;
  std::uint32_t failed = 0;
  bool operator==(const UpcomingCounts&) const = default;
};

// Sync state of the footer's dot.
enum class SyncDot { Offline, Syncing, Synced };

// What the root hands the sidebar: its cells, and the few actions on cells
// whose types belong to the root (the open clip and video, the playback
// handle, the progress of the running pipelines).
struct SidebarInputs {
  rx::Signal<std::uint8_t> current_view;
  rx::Signal<std::uint32_t> sidebar_width;
  rx::Signal<std::optional<Manifest>> available_update;
  rx::Signal<bool> show_preferences;
  rx::Signal<bool> show_device_usage;
  rx::Signal<std::optional<std::uint64_t>> local_usage_bytes;
  rx::Signal<std::optional<Session>> session;
  // Counts up whenever the current workspace may have changed.
  rx::Signal<std::uint64_t> workspace_changed;

  // The scheduled posts' counts (read during the render, subscribing).
  std::function<UpcomingCounts()> upcoming_counts;
  // True when a clip is open in the editor (read without subscribing).
  std::function<bool()> clip_open;
  std::function<void()> close_clip;
  std::function<void()> close_video;
  // Playback owner 0, then the playback epoch bumped.
  std::function<void()> release_playback;
  // Reads the three progress cells, so the Importing pill follows them.
  std::function<void()> read_progress;
  // Folder names (video UUIDs) of the running link downloads.
  std::function<std::vector<std::string>()> running_downloads;
  // The sync phase: 0 idle, 2 uploading, 3 pulling, 4 offline.
  std::function<std::uint8_t()> sync_phase;
};


// The Importing pill's listing in flight: one at a time, and one more
// after it when something changed meanwhile.
struct ImportListing {
  std::vector<std::string> running_downloads;
  bool running = false;
  bool again = false;
};

// The sidebar's own state, kept by the root.
struct SidebarState {
  rx::Signal<std::optional<std::uint64_t>> cloud_usage_bytes;
  rx::Signal<std::uint64_t> switcher_tick;
  rx::Signal<std::uint64_t> footer_tick;
  rx::Handle root;
  UpdateHooks update;
  // The Importing pill's count, listed again on the blocking pool after a
  // tick or a change of the progress, the downloads or the workspace: each
  // listing reads every video's record, too slow for the window's thread
  // with a full library.
  rx::Signal<std::uint64_t> import_count;
  std::shared_ptr<ImportListing> import_listing;
  // The sync phase at the last tick: the cloud's figure is read again when a
  // sync that moved files ends.
  std::shared_ptr<std::uint8_t> last_sync_phase;
};

// The hooks of the sidebar, called by the root on every render.
std::shared_ptr<SidebarState> use_sidebar_state(rx::Cx& cx, const SidebarInputs& in,
                                                UpdateHooks update = default_update_hooks());

// The sidebar element. Never fails.
rx::El sidebar_pane(const SidebarInputs& in, SidebarState& state);

// ---- Pieces, each with one job ---------------------------------------------

// The navigation rule of every row: release and close an open clip, close
// the open video when the row does, then set the view.
void navigate(const SidebarInputs& in, std::uint8_t view, bool closes_video);

// The avatar's text: the name's first character upper-cased (full mapping),
// "?" for an empty name.
std::string workspace_avatar_text(const std::string& display_name);
// The name the switcher shows: the stored name, or the id when it is blank.
std::string workspace_display_name(const std::string& id);
// The switcher's choice: "__settings__" opens the preferences; another
// workspace becomes current and the window goes back to Videos.
void on_workspace_pick(const SidebarInputs& in, const std::string& current_id,
                       const std::string& value);

// Library videos with a pending stage, not counting the running downloads'
// own folders, plus the running downloads.
std::uint64_t import_count(const std::vector<std::string>& running_downloads);
SyncDot sync_dot(bool has_session, bool online, std::uint8_t phase);

// format_storage_size of bytes (as Preferences shows sizes), "—" for none.
std::string storage_amount_text(std::optional<std::uint64_t> bytes);
std::string storage_caption(bool device, std::optional<std::uint64_t> local,
                            std::optional<std::uint64_t> cloud);
// The total size of a sync listing's objects; nothing when the reply is not
// a 200 JSON object with an `objects` array. Odd sizes are skipped and the
// sum saturates instead of wrapping.
std::optional<std::uint64_t> cloud_usage_from_reply(std::uint16_t status, std::string_view body);

// The page script of one drag of the resize handle.
std::string sidebar_resize_script(std::uint32_t start_width);

}  // namespace tv
