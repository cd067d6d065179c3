#pragma once
// The overlay view's side of a reconciler tick: placed over the stage
// (narrowed to the crop in the vertical and square formats), reset softly on
// a new overlay epoch, fed the clip's overlay data and the playback time,
// shifted by the overlay latency while the picture moves.

#include <cstdint>
#include <optional>
#include <string>

#include "base/clock.h"
#include "native_player/reconcile/caption_marks.h"
#include "native_player/reconcile/player_host.h"
#include "native_player/state/desired_state.h"

namespace tv::player {

// The overlay's rectangle: the stage narrowed to w' = min(h x a, w) around
// its centre when a crop aspect is set.
StageRect overlay_rect(const StageRect& stage, std::optional<float> crop_aspect);

class OverlayWindow {
 public:
  OverlayWindow(PlayerHost& host, base::Clock& clock, DesiredPlayerState& desired, std::int64_t latency_ms)
      : host_(host), clock_(clock), desired_(desired), latency_ms_(latency_ms) {}

  // One visible tick; true once the page has been loaded for 250 ms.
  // `playing`: the player was last told to play (the latency offset is for
  // a moving picture; a paused one shows the clock's own frame).
  bool tick(const StageRect& stage, PlayerHandle* player, bool playing);
  void hide();
  // After each Play: the next tick pushes the time at once.
  void forget_time() { last_time_.reset(); }

 private:
  void push_data(std::int64_t now);
  void push_time(PlayerHandle& player, std::int64_t now, bool playing);

  PlayerHost& host_;
  base::Clock& clock_;
  DesiredPlayerState& desired_;
  const std::int64_t latency_ms_;

  bool created_ = false;
  std::int64_t loaded_at_ = 0;
  bool shown_ = false;
  std::uint64_t epoch_ = 0;
  std::optional<std::string> last_data_;
  std::optional<std::int64_t> last_push_;
  std::optional<std::int64_t> last_time_;
  // Of the data the page was given; until then every time is sent.
  CaptionMarks marks_ = every_time_marks();
  std::optional<std::int64_t> last_tick_log_;
  std::optional<std::string> last_title_;
  bool was_ready_ = false;
  int loads_seen_ = 0;
  bool editing_ = false;
};

}  // namespace tv::player
