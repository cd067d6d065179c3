/*
 * Makes the main window transparent at most once, then gives the reconciler its turn on each
 * main-thread call, whether or not the transparency succeeded. Until a window exists the set-up
 * stays pending, so the step has to be called again.
 */
#include "desktop/page_transparency.h"

#include <fmt/format.h>

#include "base/log.h"

namespace tv::desktop {

MainStep::MainStep(StepTarget& target, std::function<void()> reconcile)
    : target_(target), reconcile_(std::move(reconcile)) {}

std::optional<std::string> MainStep::try_transparency() {
  if (!target_.on_main_thread()) return "step_a must run on the main thread";
  const std::size_t count = target_.window_count();
  if (count == 0) return std::nullopt;  // no window yet: try at the next event
  auto window = target_.find_visible_window();
  if (!window) return fmt::format("no visible app window found among {}", count);
  target_.make_window_transparent(*window);
  return std::nullopt;
}

void MainStep::operator()() {
  if (!transparency_applied_) {
    // try_transparency returns nothing both on success and when there are no windows yet. The
    // count taken beforehand tells them apart: with 0 windows the flag stays false and the next
    // call tries again.
    const bool had_windows = target_.on_main_thread() && target_.window_count() > 0;
    auto failure = try_transparency();
    if (failure) {
      // A failed set-up is not tried again: the page stays opaque.
      base::diag("main", "webview transparency error: {}", *failure);
      transparency_applied_ = true;
    } else if (had_windows) {
      transparency_applied_ = true;
      base::diag("main", "main window made transparent");
    }
  }
  if (target_.on_main_thread() && reconcile_) reconcile_();
}

}  // namespace tv::desktop
