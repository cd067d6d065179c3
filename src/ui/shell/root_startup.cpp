#include "ui/shell/root_startup.h"

#include "base/log.h"
#include "desktop/main_step.h"
#include "desktop/page_transparency.h"
#include "desktop/window.h"
#include "render/overlay_page.h"

namespace tv {

StartupHookOps real_startup_hook_ops() {
  StartupHookOps ops;
  ops.add_step = [](std::function<void()> reconcile) {
    return desktop::add_page_transparency_step(std::move(reconcile));
  };
  ops.remove_step = desktop::remove_main_step;
  return ops;
}

std::string default_overlay_page() {
  return render::overlay_document("");
}

void reconciler_turn(const Reconciler& reconcile) {
  StageState stage;
  {
    std::lock_guard lock(stage_rect_mutex());
    stage = stage_rect_locked();
  }
  reconcile(stage.visible, stage.rect, main_thread_player_state());
}

void use_root_startup_hooks(rx::Cx& cx, const StartupHookOps& ops) {
  const std::uint64_t step = cx.once([&] {
    desktop::Window& window = desktop::main_window();
    if (!window.maximized()) window.maximize();
    if (auto started = ops.init_audio ? ops.init_audio() : base::ok_status(); !started.ok())
      base::diag("main", "audio pump init failed: {}", started.error().chain());
    // A remounted root finds the first page there and keeps it.
    STARTUP_OVERLAY_PAGE.set(default_overlay_page());
    return ops.add_step ? ops.add_step([] { reconciler_turn(); }) : std::uint64_t{0};
  });
  cx.on_unmount([remove = ops.remove_step, step] {
    if (remove && step) remove(step);
  });
}

}  // namespace tv
