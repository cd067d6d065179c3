/*
 * Puts a guard on the main window's close that raises a question while a render runs. The guard
 * only sets a signal; the component reads that signal and shows the dialog, whose confirm button
 * calls the quit callback from the props.
 */
#include "ui/shell/quit_question.h"

#include <chrono>

#include "base/log.h"
#include "desktop/window.h"
#include "reactive/reactive.h"
#include "render/format_render.h"
#include "ui/widgets/dialogs.h"

namespace tv {

namespace {

// Long enough for ffmpeg and the helper to be killed and their partial files
// removed; the window is gone by then either way.
constexpr std::chrono::milliseconds kStopBound{3000};

}  // namespace

QuitQuestionProps real_quit_question() {
  QuitQuestionProps p;
  p.render_running = render::any_render_running;
  p.quit = [] {
    // The wait is bounded: when it runs out, that is only logged and the window quits all the
    // same.
    if (!render::stop_renders_for_quit(kStopBound)) base::diag("quit", "a render was still stopping");
    desktop::main_window().quit();
  };
  return p;
}

rx::El QuitQuestion(rx::Cx& cx, const QuitQuestionProps& p) {
  const auto asking = cx.signal<bool>(false);
  const auto running = p.render_running;
  cx.effect([asking, running]() -> std::function<void()> {
    desktop::main_window().set_close_guard([asking, running] {
      // With no callback or no running render the guard returns false and no question is raised.
      if (!running || !running()) return false;
      asking.set(true);
      return true;
    });
    // The guard captures this component's signal, so it is taken off the window when the effect is
    // cleaned up.
    return [] { desktop::main_window().set_close_guard(nullptr); };
  });
  if (!asking.read()) return {};
  const auto quit = p.quit;
  return rx::component(
      ConfirmDialog,
      ConfirmDialogProps{"A render is running. Quit and stop it?", "", "Quit", "Cancel", true,
                         rx::Callback<void()>::of([asking] { asking.set(false); }),
                         rx::Callback<void()>::of([asking, quit] {
                           asking.set(false);
                           if (quit) quit();
                         })},
      "ConfirmDialog");
}

}  // namespace tv
