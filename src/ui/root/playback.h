#pragma once
// Who drives the native player, and what the root does about it: one player
// at a time owns playback (the library player or the clip editor's preview);
// every change of owner bumps an epoch that makes the other players pause.
// A switch of workspace, seen by a 400 ms poll of the revision counter,
// releases playback, closes the open clip and video and reloads the lists
// that belong to the workspace. Loop thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "reactive/signal.h"
#include "ui/root/root_cells.h"

namespace tv {

inline constexpr PlaybackOwner kOwnerNone = 0;
inline constexpr PlaybackOwner kOwnerLibrary = 1;
inline constexpr PlaybackOwner kOwnerPreview = 2;

// Effect bodies; each reads (subscribing) what it names.
// Pauses the library player whenever the owner is not the library player.
void pause_when_not_owner(const RootCells& c);
// Pauses it once per stay on the Transcript view without an open clip: when
// a clip opens there or the view changes (`leave_transcript_armed`, true at
// start, remembers the stay).
void pause_on_leaving_transcript(const RootCells& c);

// The library player's play/pause: starting always claims playback first.
void toggle_library_playback(const RootCells& c);
// The pane navigation's click: only the view changes.
void switch_video_pane(const RootCells& c, AppView view);
// The video screen frame: the player slot in Transcript and Metadata, the
// pane navigation in the four video views; an open clip takes the whole main
// area (the sidebar stays).
bool frame_shows_player(AppView view, bool clip_open);
bool frame_shows_navigation(AppView view, bool clip_open);

class WorkspaceRevisionPoll {
 public:
  struct Hooks {
    std::function<std::uint64_t()> revision;        // the process-wide counter
    std::function<std::string()> workspace_id;      // empty while signed out
    // Re-reads what the root holds of the workspace (favourites,
    // collections), so a later change is not written into the new one.
    std::function<void()> reload_workspace_lists;
  };
  // `cells` outlive the poll (both belong to the root).
  WorkspaceRevisionPoll(const RootCells& cells, rx::Signal<std::uint64_t> revision_signal, Hooks hooks);
  ~WorkspaceRevisionPoll();

  // The first run records without releasing anything; then a check every
  // 400 ms on the loop's timers.
  void start();
  // One check (tests call it between timer turns too).
  void check();
  // No check after this one (the root is going).
  void stop();

 private:
  const RootCells& cells_;
  rx::Signal<std::uint64_t> revision_signal_;
  Hooks hooks_;
  std::uint64_t last_revision_ = 0;
  std::string last_workspace_;
  std::uint64_t timer_ = 0;
  bool stopped_ = false;
  void schedule();
};

}  // namespace tv
