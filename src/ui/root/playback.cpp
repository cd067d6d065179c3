#include "ui/root/playback.h"

#include "reactive/async/executor.h"

namespace tv {

void bump_playback_epoch(const Playback& p) { p.epoch.set(p.epoch.peek() + 1); }

void claim_playback(const Playback& p, std::uint8_t owner) {
  p.owner.set(owner);
  bump_playback_epoch(p);
}

void release_playback(const Playback& p) {
  p.owner.set(kOwnerNone);
  bump_playback_epoch(p);
}

void pause_when_not_owner(const RootPlaybackCells& c) {
  (void)c.playback.epoch.read();
  if (c.playback.owner.read() == kOwnerLibrary) return;
  c.player_paused.set(true);
}

void pause_on_leaving_transcript(const RootPlaybackCells& c, bool& armed) {
  const int view = c.current_view.read();
  const bool clip_open = c.open_clip.read().has_value();
  const bool was_armed = armed;
  if (view == kViewTranscript) {
    armed = !clip_open;
    if (!(clip_open && was_armed)) return;
  } else {
    armed = false;
    if (!was_armed) return;
  }
  if (!c.open_video.read()) return;
  c.player_paused.set(true);
}

void toggle_library_playback(const RootPlaybackCells& c) {
  const bool paused = c.player_paused.peek();
  if (paused) claim_playback(c.playback, kOwnerLibrary);
  c.player_paused.set(!paused);
}

void switch_video_pane(const RootPlaybackCells& c, int view) { c.current_view.set(view); }

namespace {
bool video_view(int v) {
  return v == kViewTranscript || v == kViewClips || v == kViewMetadata || v == kViewTranslation;
}
}  // namespace

bool frame_shows_player(int view, bool clip_open) {
  return !clip_open && (view == kViewTranscript || view == kViewMetadata);
}

bool frame_shows_navigation(int view, bool clip_open) { return !clip_open && video_view(view); }

WorkspaceRevisionPoll::WorkspaceRevisionPoll(RootPlaybackCells cells, rx::Signal<std::uint64_t> revision_signal,
                                             Hooks hooks)
    : cells_(std::move(cells)), revision_signal_(std::move(revision_signal)), hooks_(std::move(hooks)) {}

WorkspaceRevisionPoll::~WorkspaceRevisionPoll() {
  stopped_ = true;
  if (timer_) rx::executor().cancel_timer(timer_);
}

void WorkspaceRevisionPoll::start() {
  last_revision_ = hooks_.revision();
  revision_signal_.set(last_revision_);
  last_workspace_ = hooks_.workspace_id();
  schedule();
}

void WorkspaceRevisionPoll::schedule() {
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
    release_playback(cells_.playback);
    cells_.open_clip.set(std::nullopt);
    cells_.open_video.set(std::nullopt);
    cells_.current_view.set(kViewToday);
    if (hooks_.reload_workspace_lists) hooks_.reload_workspace_lists();
  }
  revision_signal_.set(rev);
}

}  // namespace tv
