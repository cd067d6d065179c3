#pragma once
// Stand-ins for the native player's names that the shell calls: the stage
// rectangle, the reconciler, the audio output and the overlay window's
// start-up page. The player is not built yet; when it lands, its own
// definitions replace this file (same names, same meaning).

#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "clips/view_enums.h"

namespace tv {

// Where the page's video stage is, in CSS pixels, and whether it shows. One
// process-wide value, written by the page's stage messages, read by the
// main-thread step under its mutex.
struct StageState {
  bool visible = false;
  StageRect rect;
};
std::mutex& stage_rect_mutex();
StageState& stage_rect_locked();  // only with stage_rect_mutex() held
void set_stage_rect(bool visible, const StageRect& rect);

// The reconciler's state that lives on the main thread.
struct PlayerMainState {};
PlayerMainState& main_thread_player_state();

// Installs a built player, places its layer over the stage rectangle and
// feeds its overlay. Main thread only. (Stand-in: nothing to reconcile yet.)
void reconcile_player(bool visible, const StageRect& rect, PlayerMainState& state);

namespace audio_pump {
// Starts the audio output once; later calls succeed at once.
// (Stand-in: no output to start yet.)
base::Status init();
}  // namespace audio_pump

// A text set once per process; later sets are dropped. Any thread may read
// it once it is set.
class OnceText {
 public:
  // True when this call stored the text.
  bool set(std::string text);
  std::optional<std::string> get() const;

 private:
  mutable std::mutex mu_;
  std::optional<std::string> text_;
};

// The page the player's overlay window loads when it is created.
inline OnceText STARTUP_OVERLAY_PAGE;

}  // namespace tv
