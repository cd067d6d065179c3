#pragma once
// Everything that runs before the window exists, in order: the `.env` file,
// the report on the backend settings file, the workspace layout migration, the library passes of the current
// workspace, the removal of `render-cache` and the background threads (these
// start once the window's first screen is drawn). The passes read every
// video's records; they run on a thread of their own beside the window's
// creation and the page's load, and whatever reads the library waits for
// them (wait_for_library_passes). No step stops the start: each logs or
// ignores its own failures.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/startup/background_threads.h"
#include "base/first_paint_gate.h"

namespace tv {

struct PreLaunch {
  // The video library passes (they live in the media layer, above this one).
  std::function<void()> library_passes;
  StartupThreads threads;
  // Takes the threads' start and runs it once the first screen is drawn.
  std::function<void(std::function<void()>)> after_first_paint = [](std::function<void()> start) {
    base::first_paint_gate().after(std::move(start));
  };
};

struct StepTime {
  std::string step;
  std::chrono::microseconds took{};
};

// Runs `body` and says how long it took.
StepTime time_step(std::string step, const std::function<void()>& body);

// Runs the steps and returns how long each took ("library passes": their
// thread's start).
std::vector<StepTime> run_pre_launch(const PreLaunch& steps);

// Returns once the library passes of the last run_pre_launch have ended (at
// once when none runs), with how long it waited. The root mounts after it.
StepTime wait_for_library_passes();

}  // namespace tv
