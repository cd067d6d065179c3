/*
 * Builds a player on a detached thread and hands it over through a one-place slot guarded by a
 * mutex. A build first makes sure FFmpeg is loaded, then copies the view factory under its own
 * lock, builds the player and deposits it with its path. A failure at either step is logged and
 * leaves the slot as it was. The factory has to be set before a build copies it: a later one only
 * reaches later builds.
 */
#include "native_player/player/build.h"

#include <thread>

#include "base/log.h"
#include "media/ffmpeg/demuxer.h"
#include "native_player/state/desired_state.h"

namespace tv::player {

void BuiltSlot::deposit(std::string path, std::unique_ptr<PlayerHandle> player) {
  std::unique_ptr<PlayerHandle> replaced;
  {
    std::lock_guard lk(mu_);
    if (slot_) replaced = std::move(slot_->second);
    slot_.emplace(std::move(path), std::move(player));
  }
  // Released outside the lock: joining its threads can take a moment.
  replaced.reset();
}

std::optional<std::pair<std::string, std::unique_ptr<PlayerHandle>>> BuiltSlot::take() {
  std::lock_guard lk(mu_);
  // The exchange empties the slot; a plain move out would leave the optional engaged with a null
  // player.
  return std::exchange(slot_, std::nullopt);
}

BuiltSlot& BUILT_PLAYER() {
  // Never deleted, so a detached build still running at process exit doesn't find the slot
  // destroyed.
  static BuiltSlot* slot = new BuiltSlot;
  return *slot;
}

namespace {

std::mutex factory_mu;
ViewFactory& factory() {
  static ViewFactory* f = new ViewFactory;
  return *f;
}

}  // namespace

void set_view_factory(ViewFactory f) {
  std::lock_guard lk(factory_mu);
  factory() = std::move(f);
}

void build_player_in_background(const std::string& path, std::int64_t start_ms) {
  desired_state().log_open_elapsed("bg build thread start");
  const std::int64_t t0 = base::clock().mono_ms();
  if (auto loaded = init_ffmpeg_once(); !loaded.ok()) {
    base::diag("overlay", "background player build failed: {}", loaded.error().chain());
    return;
  }
  BuildEnv env;
  {
    std::lock_guard lk(factory_mu);
    env.make_view = factory();
  }
  auto player = build_player(path, start_ms, env);
  if (!player) {
    base::diag("overlay", "background player build failed: {}", player.error().chain());
    return;
  }
  base::diag("overlay/timing", "bg build: total open={}ms", base::clock().mono_ms() - t0);
  desired_state().log_open_elapsed("bg build done -> deposited in BUILT_PLAYER");
  BUILT_PLAYER().deposit(path, std::move(*player));
}

void start_player_build(const std::string& path, std::int64_t start_ms) {
  std::thread([path, start_ms] { build_player_in_background(path, start_ms); }).detach();
}

}  // namespace tv::player
