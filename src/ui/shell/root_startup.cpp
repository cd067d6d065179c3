#include "ui/shell/root_startup.h"

#include <mutex>
#include <optional>

#include "base/log.h"
#include "desktop/main_step.h"
#include "desktop/page_transparency.h"
#include "desktop/window.h"
#include "native_player/audio/pump.h"
#include "native_player/reconcile/overlay_page.h"
#include "native_player/reconcile/reconciler.h"
#include "native_player/state/desired_state.h"
#include "render/overlay_page.h"

namespace tv {

StartupHookOps real_startup_hook_ops() {
  StartupHookOps ops;
  ops.add_step = [](std::function<void()> reconcile) {
    return desktop::add_page_transparency_step(std::move(reconcile));
  };
  ops.remove_step = desktop::remove_main_step;
  ops.request_step = desktop::request_main_step;
  return ops;
}

std::string default_overlay_page() {
  return render::overlay_document("");
}

base::Status start_audio_output() {
  // The output is the process's: the first attempt decides, and a remounted
  // root hears how it went instead of the pump's "already initialised".
  static std::mutex mu;
  static std::optional<base::Status> first;
  std::lock_guard lock(mu);
  if (!first) first = player::audio_pump::init();
  return *first;
}

void use_root_startup_hooks(rx::Cx& cx, const StartupHookOps& ops) {
  const std::uint64_t step = cx.once([&] {
    desktop::Window& window = desktop::main_window();
    if (!window.maximized()) window.maximize();
    if (auto started = ops.init_audio ? ops.init_audio() : base::ok_status(); !started.ok())
      base::diag("main", "audio pump init failed: {}", started.error().chain());
    // A remounted root finds the first page there and keeps it.
    static std::once_flag page_once;
    std::call_once(page_once, [] { player::set_startup_overlay_page(default_overlay_page()); });
    // A wish written while nothing else moves (a paused seek) still reaches
    // the player and comes back as the published position.
    player::desired_state().set_wake(ops.request_step);
    // The reconciler reads the stage wish itself, under that slot's own lock.
    return ops.add_step ? ops.add_step([] { player::reconcile_player(); }) : std::uint64_t{0};
  });
  cx.on_unmount([remove = ops.remove_step, step] {
    player::desired_state().set_wake({});
    if (remove && step) remove(step);
  });
}

}  // namespace tv
