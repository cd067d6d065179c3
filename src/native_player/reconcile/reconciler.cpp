/*
 * Brings the player and the host's views in line with the desired state, one tick at a time. A
 * visible tick prepares the video layer, forwards seek and crop, ticks the overlay, then sends
 * range, play state, gaps and rate when they differ from what was last told. A newly built player
 * is installed near the end, and installing clears those remembered values, so the following tick
 * tells it everything again.
 */
#include "native_player/reconcile/reconciler.h"

#include <cmath>
#include <cstring>

#include "base/log.h"
#include "native_player/present/latency.h"

namespace tv::player {

Reconciler::Reconciler(Parts parts)
    : parts_(parts), overlay_(parts.host, parts.clock, parts.desired, parts.overlay_latency_ms) {}

Reconciler::~Reconciler() { release_player(); }

void Reconciler::release_player() {
  // Destroying the player detaches only its own feed, stops and joins.
  player_.reset();
  path_.reset();
}

// Hiding keeps the player while a video is still wanted, so showing the stage again needs no new
// build.
void Reconciler::tick_hidden() {
  if (parts_.host.video_layer_exists() && shown_) {
    parts_.host.show_video_layer(false);
    shown_ = false;
  }
  overlay_.hide();
  if (!parts_.desired.desired_video() && player_) {
    base::diag("overlay", "clearing video (invisible-branch teardown)");
    release_player();
  }
}

void Reconciler::tick(bool visible, StageRect rect) {
  rect = sanitize_stage_rect(rect);
  if (!visible) {
    tick_hidden();
    return;
  }
  PlayerHost& host = parts_.host;
  if (!host.has_main_window()) return;
  if (!host.video_layer_exists()) {
    base::diag("overlay", "creating NativeOverlay");
    if (auto st = host.create_video_layer(); !st) {
      base::diag("native_overlay", "create failed: {}", st.error().chain());
      return;
    }
    // A new layer has no position yet; forgetting the old rectangle forces a placement even when
    // the stage has not moved.
    last_rect_.reset();
    shown_ = false;
  }
  if (!last_rect_ || !(*last_rect_ == rect)) {
    host.place_video_layer(rect);
    last_rect_ = rect;
  }
  if (!shown_) {
    parts_.desired.log_open_elapsed("first orderFront (overlay visible)");
    base::diag("overlay", "orderFront, rect={}", stage_rect_text(rect));
    host.show_video_layer(true);
    shown_ = true;
  }
  if (auto seek = parts_.desired.take_desired_seek()) {
    base::diag("diag/scrub", "reconciler forwarding seek ms={} (player.is_some={})", *seek, player_ != nullptr);
    if (player_) {
      player_->seek(*seek);
      // At its range's end the player pauses itself; a seek while playback
      // is wanted (a restart, a replay after a trim) starts it again.
      if (last_playing_ == std::optional<bool>(true)) player_->play();
    }
  }
  if (player_) {
    CropState& crop = player_->view()->crop();
    if (auto a = parts_.desired.desired_crop_aspect()) {
      crop.crop_aspect = *a;
      crop.cover = true;
    } else {
      crop.cover = false;
    }
    if (auto segs = parts_.desired.take_changed_crop_segments()) crop.replace_segments(std::move(*segs));
  }
  // Runs before the play step, which needs its result. The overlay therefore sees the play state
  // told by an earlier tick.
  const bool ready = overlay_.tick(rect, player_.get(), playing_told());
  if (auto range = parts_.desired.desired_range(); range && range != last_range_) {
    last_range_ = range;
    if (player_) player_->send(cmd::SetRange{range->start_ms, range->end_ms});
  }
  // A pause goes out at once, but a play waits for the overlay page. While it waits last_playing_
  // stays unchanged, so each tick tries again: with the page created at 1000 ms, a play wanted at
  // 1100 goes out on the first tick from 1250 on.
  if (auto playing = parts_.desired.desired_playing(); playing && (!*playing || ready) && playing != last_playing_) {
    last_playing_ = playing;
    if (player_) {
      if (!*playing) {
        player_->pause();
      } else {
        base::diag("sub-timing", "play forwarded — clock={} js_ready={}", player_->clock_ms(), ready);
        player_->play();
        overlay_.forget_time();
      }
    }
  }
  if (auto gaps = parts_.desired.desired_gaps(); gaps && gaps != last_gaps_) {
    last_gaps_ = gaps;
    if (player_) player_->send(cmd::SetGaps{*gaps});
  }
  // Comparing bytes lets a NaN rate equal itself; with != it would be sent again on every tick.
  if (auto r = parts_.desired.desired_rate(); r && (!last_rate_ || std::memcmp(&*r, &*last_rate_, sizeof(float)))) {
    last_rate_ = r;
    if (player_) player_->send(cmd::SetRate{*r});
  }
  // A paused picture is the clock's own frame: a pause on a line's first
  // word must show that line, so the offset applies only while playing.
  if (player_) PUBLISHED_SOURCE_MS = player_->clock_ms() - (playing_told() ? parts_.overlay_latency_ms : 0);
  // Comes before the check below, so a player whose video is no longer wanted is released in the
  // same tick.
  if (auto built = parts_.built.take()) install(std::move(built->first), std::move(built->second));
  if (!parts_.desired.desired_video() && player_) {
    base::diag("overlay", "clearing video");
    release_player();
    host.show_placeholder();
  }
}

void Reconciler::install(std::string path, std::unique_ptr<PlayerHandle> player) {
  parts_.desired.log_open_elapsed("reconciler picked up BUILT_PLAYER -> install_player");
  base::diag("overlay", "installing pre-built player for {}", path);
  release_player();
  player_ = std::move(player);
  path_ = std::move(path);
  // Sound follows the installed player only: a build that finished but was
  // never installed never touched the pump.
  if (Pump* p = pump()) p->attach(player_->feed());
  parts_.host.install_view(*player_);
  shown_ = true;
  parts_.desired.log_open_elapsed("install_player returned (metal layer attached)");
  last_range_.reset();
  last_playing_.reset();
  last_rate_.reset();
  last_gaps_.reset();
}

namespace {

// The holder is allocated once and not deleted, so process exit does not run the player's teardown
// among the static destructors.
std::unique_ptr<Reconciler>& process_reconciler() {
  static std::unique_ptr<Reconciler>* r = new std::unique_ptr<Reconciler>;
  return *r;
}

}  // namespace

// The overlay keeps a reference to the host, which must outlive the reconciler.
void install_process_reconciler(PlayerHost& host) {
  process_reconciler() = std::make_unique<Reconciler>(Reconciler::Parts{
      desired_state(), BUILT_PLAYER(), host, base::clock(), nullptr, overlay_latency_ms()});
}

void reconcile_player() {
  auto& r = process_reconciler();
  if (!r) return;
  const StageWish stage = desired_state().stage();
  r->tick(stage.visible, stage.rect);
}

// The pointer is borrowed: a later tick may destroy the player, so fetch it afresh instead of
// storing it.
PlayerHandle* process_player() {
  auto& r = process_reconciler();
  return r ? r->player() : nullptr;
}

}  // namespace tv::player
