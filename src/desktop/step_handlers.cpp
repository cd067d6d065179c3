/*
 * Keeps step handlers in a map under rising ids, so iterating it gives registration order.
 * Requests from any thread meet in one atomic flag, and only the first posts a turn to the loop.
 */
#include "desktop/step_handlers.h"

#include <atomic>
#include <map>
#include <vector>

#include "reactive/async/executor.h"

namespace tv::desktop {

namespace {

std::map<std::uint64_t, StepHandler>& handlers() {
  static std::map<std::uint64_t, StepHandler> h;
  return h;
}
std::uint64_t g_next_id = 1;
std::atomic<bool> g_turn_pending{false};

}  // namespace

std::uint64_t add_step_handler(StepHandler handler) {
  const std::uint64_t id = g_next_id++;
  handlers().emplace(id, std::move(handler));
  return id;
}

void remove_step_handler(std::uint64_t id) {
  handlers().erase(id);
}

void run_step_handlers() {
  // A handler may add or remove handlers: run a copy.
  std::vector<StepHandler> current;
  for (const auto& [id, h] : handlers()) current.push_back(h);
  for (const auto& h : current) h();
}

void request_step_turn() {
  if (g_turn_pending.exchange(true)) return;
  rx::post([] {
    // Cleared before the handlers run, so a request made during the turn posts another one.
    g_turn_pending = false;
    run_step_handlers();
  });
}

}  // namespace tv::desktop
