/*
 * Keeps a map of step callbacks and runs them in the order they were added, since ids only grow.
 * Only the pending flag is atomic; the map belongs to the main thread.
 */
#include "desktop/main_step.h"

#include <atomic>
#include <map>
#include <vector>

#include "reactive/async/executor.h"

namespace tv::desktop {

namespace {

std::map<std::uint64_t, std::function<void()>>& steps() {
  static std::map<std::uint64_t, std::function<void()>> s;
  return s;
}
std::uint64_t next_id = 1;
std::atomic<bool> turn_pending{false};

}  // namespace

std::uint64_t add_main_step(std::function<void()> step) {
  const std::uint64_t id = next_id++;
  steps().emplace(id, std::move(step));
  return id;
}

void remove_main_step(std::uint64_t id) {
  steps().erase(id);
}

void request_main_step() {
  if (turn_pending.exchange(true)) return;
  rx::post([] {
    // Cleared before the steps run, so a request made during one posts another turn.
    turn_pending = false;
    run_main_steps();
  });
}

void run_main_steps() {
  // A step may add or remove steps: run the ones present now, if still there.
  std::vector<std::uint64_t> ids;
  for (const auto& [id, _] : steps()) ids.push_back(id);
  for (std::uint64_t id : ids) {
    auto it = steps().find(id);
    if (it == steps().end()) continue;
    // Copied because a step that removes itself would destroy the function while it runs.
    auto step = it->second;
    step();
  }
}

}  // namespace tv::desktop
