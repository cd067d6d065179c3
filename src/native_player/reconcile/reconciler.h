#pragma once
// The one place where the player's desired state meets the window and the
// running player. The shell's main-thread step calls tick() on every turn:
// it makes the layers match the stage, forwards changed wishes as commands
// (Play only once the overlay page is ready), feeds the overlay view,
// publishes the position, installs a finished build and tears down.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "native_player/audio/pump.h"
#include "native_player/player/build.h"
#include "native_player/reconcile/overlay_window.h"
#include "native_player/reconcile/player_host.h"
#include "native_player/state/desired_state.h"

namespace tv::player {

class Reconciler {
 public:
  struct Parts {
    DesiredPlayerState& desired;
    BuiltSlot& built;
    PlayerHost& host;
    base::Clock& clock;
    Pump* pump = nullptr;  // the process pump when null
    std::int64_t overlay_latency_ms = 30;
  };
  explicit Reconciler(Parts parts);
  ~Reconciler();

  void tick(bool visible, StageRect rect);

  PlayerHandle* player() { return player_.get(); }
  const std::optional<std::string>& path() const { return path_; }

 private:
  void tick_hidden();
  void install(std::string path, std::unique_ptr<PlayerHandle> player);
  void release_player();
  Pump* pump() { return parts_.pump ? parts_.pump : audio_pump::get(); }

  // The player was last told to play.
  bool playing_told() const { return last_playing_ == std::optional<bool>(true); }

  Parts parts_;
  OverlayWindow overlay_;
  std::unique_ptr<PlayerHandle> player_;
  std::optional<std::string> path_;
  std::optional<StageRect> last_rect_;
  bool shown_ = false;
  std::optional<PlayRange> last_range_;
  std::optional<bool> last_playing_;
  std::optional<float> last_rate_;
  std::optional<std::vector<Gap>> last_gaps_;
};

// The process reconciler over the given host (the GTK host at start-up).
void install_process_reconciler(PlayerHost& host);
// The main-thread step's call: ticks the process reconciler with the stage
// wish; nothing before install_process_reconciler.
void reconcile_player();
// The process reconciler's installed player (main thread); none before one
// was installed or without a process reconciler.
PlayerHandle* process_player();

}  // namespace tv::player
