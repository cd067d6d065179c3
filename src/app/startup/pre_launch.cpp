#include "app/startup/pre_launch.h"

#include <mutex>
#include <thread>

#include "app/startup/backend_settings_report.h"
#include "app/startup/env_file.h"
#include "app/startup/render_cache.h"
#include "app/startup/workspace_layout.h"
#include "app/workspaces.h"

namespace tv {

namespace {

// The library passes' thread; joined by the first waiter (the root's mount,
// else the end of main), or here at the very last when the program ends
// some other way.
struct PassesThread {
  std::thread thread;
  ~PassesThread() {
    if (thread.joinable()) thread.join();
  }
};
std::mutex g_passes_mu;
PassesThread g_passes;

template <class F>
void timed(std::vector<StepTime>& times, std::string step, F&& body) {
  times.push_back(time_step(std::move(step), body));
}

}  // namespace

StepTime time_step(std::string step, const std::function<void()>& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return {std::move(step), std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - start)};
}

std::vector<StepTime> run_pre_launch(const PreLaunch& steps) {
  std::vector<StepTime> times;
  timed(times, "env", [] { load_env_file(); });
  timed(times, "backend settings", [] { report_backend_settings(); });
  timed(times, "workspace layout", [] {
    if (auto root = app_support_dir(); root.ok()) migrate_workspace_layout(*root);
  });
  timed(times, "library passes", [&] {
    if (!steps.library_passes) return;
    (void)wait_for_library_passes();  // a second run never overlaps the first's passes
    std::lock_guard lock(g_passes_mu);
    g_passes.thread = std::thread(steps.library_passes);
  });
  timed(times, "render cache", [] { remove_render_cache(); });
  // The window's first screen comes first: the threads walk the library and
  // start media tools, which took the processor from the page under load.
  timed(times, "threads", [&] {
    const auto start = [threads = steps.threads] {
      (void)wait_for_library_passes();
      start_background_threads(threads);
    };
    if (steps.after_first_paint)
      steps.after_first_paint(start);
    else
      start();
  });
  return times;
}

StepTime wait_for_library_passes() {
  return time_step("library passes wait", [] {
    std::lock_guard lock(g_passes_mu);
    if (g_passes.thread.joinable()) g_passes.thread.join();
  });
}

}  // namespace tv
