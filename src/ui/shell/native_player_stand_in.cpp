/*
 * Function-local statics hold the stage state, its mutex and the main-thread state, each built at
 * first use, while the reconciler and the audio start do no work.
 */
#include "ui/shell/native_player_stand_in.h"

namespace tv {

std::mutex& stage_rect_mutex() {
  static std::mutex mu;
  return mu;
}

StageState& stage_rect_locked() {
  static StageState state;
  return state;
}

void set_stage_rect(bool visible, const StageRect& rect) {
  std::lock_guard lock(stage_rect_mutex());
  // Both fields change under one lock, so a reader holding the mutex never pairs a new visibility
  // with an old rectangle.
  stage_rect_locked() = StageState{visible, rect};
}

PlayerMainState& main_thread_player_state() {
  static PlayerMainState state;
  return state;
}

void reconcile_player(bool, const StageRect&, PlayerMainState&) {}

namespace audio_pump {
base::Status init() {
  return base::ok_status();
}
}  // namespace audio_pump

bool OnceText::set(std::string text) {
  std::lock_guard lock(mu_);
  // An empty string counts as set too, since the optional then holds a value.
  if (text_) return false;
  text_ = std::move(text);
  return true;
}

std::optional<std::string> OnceText::get() const {
  std::lock_guard lock(mu_);
  return text_;
}

}  // namespace tv
