/*
 * Holds the rules for pausing the library player, for the parts of the frame a view shows, and for
 * following workspace changes. The pause rules use `read`, so the effect that runs them repeats
 * when those cells change; the toggle uses `peek` because it acts once per call. The poll compares
 * a revision number on a timer and resets the open items only when the workspace id has changed
 * too.
 */
#include "ui/root/playback.h"

#include "reactive/async/executor.h"

namespace tv {

// The epoch's value is unused; reading it makes the rule run again when it changes, even if the
// owner stays the same.
void pause_when_not_owner(const RootCells& c) {
  (void)c.PLAYBACK_EPOCH.read();
  if (c.playback_owner.read() == kOwnerLibrary) return;
  c.player_paused.set(true);
}

// The flag remembers that the last run saw the transcript without a clip over it, so leaving
// pauses once. Transcript to Metadata pauses and disarms; going on from Metadata to Clips does
// nothing.
void pause_on_leaving_transcript(const RootCells& c) {
  bool& armed = *c.leave_transcript_armed;
  const AppView v = c.current_view.read();
  const bool clip_open = c.open_clip.read().has_value();
  const bool was_armed = armed;
  if (v == view::kTranscript) {
    armed = !clip_open;
    // Opening a clip over the transcript counts as leaving it; closing the clip only arms the flag
    // again.
    if (!(clip_open && was_armed)) return;
  } else {
    armed = false;
    if (!was_armed) return;
  }
  if (!c.open_video.read()) return;
  c.player_paused.set(true);
}

void toggle_library_playback(const RootCells& c) {
  const bool paused = c.player_paused.peek();
  // Claimed before playing, since `pause_when_not_owner` pauses the player under any other owner.
  if (paused) claim_playback(c, kOwnerLibrary);
  c.player_paused.set(!paused);
}

void switch_video_pane(const RootCells& c, AppView v) { c.current_view.set(v); }

namespace {
bool video_view(AppView v) {
  return v == view::kTranscript || v == view::kVideoClips || v == view::kMetadata || v == view::kTranslation;
}
}  // namespace

bool frame_shows_player(AppView v, bool clip_open) {
  return !clip_open && (v == view::kTranscript || v == view::kMetadata);
}

// Video clips and translation get the navigation but not the player.
bool frame_shows_navigation(AppView v, bool clip_open) { return !clip_open && video_view(v); }

WorkspaceRevisionPoll::WorkspaceRevisionPoll(const RootCells& cells, rx::Signal<std::uint64_t> revision_signal,
                                             Hooks hooks)
    : cells_(cells), revision_signal_(std::move(revision_signal)), hooks_(std::move(hooks)) {}

WorkspaceRevisionPoll::~WorkspaceRevisionPoll() { stop(); }

void WorkspaceRevisionPoll::stop() {
  stopped_ = true;
  if (timer_) rx::executor().cancel_timer(timer_);
  timer_ = 0;
}

// Takes the starting revision and id first, so the first check does not mistake them for a change.
void WorkspaceRevisionPoll::start() {
  last_revision_ = hooks_.revision();
  revision_signal_.set(last_revision_);
  last_workspace_ = hooks_.workspace_id();
  schedule();
}

void WorkspaceRevisionPoll::schedule() {
  // The callback holds a bare `this`, which is why the destructor cancels the timer. The next wait
  // is posted only after the check, so checks never overlap.
  timer_ = rx::executor().post_after(400, [this] {
    timer_ = 0;
    if (stopped_) return;
    check();
    schedule();
  });
}

void WorkspaceRevisionPoll::check() {
  const std::uint64_t rev = hooks_.revision();
  if (rev == last_revision_) return;
  last_revision_ = rev;
  const std::string id = hooks_.workspace_id();
  if (id != last_workspace_) {
    last_workspace_ = id;
    release_playback(cells_);
    cells_.open_clip.set(std::nullopt);
    cells_.open_video.set(std::nullopt);
    cells_.open_video_path.set(std::nullopt);
    cells_.current_view.set(view::kToday);
    if (hooks_.reload_workspace_lists) hooks_.reload_workspace_lists();
  }
  // Published last, so whatever reacts to the new revision finds the cells already reset.
  revision_signal_.set(rev);
}

}  // namespace tv
