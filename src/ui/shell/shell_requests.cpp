#include "ui/shell/shell_requests.h"

#include <cstdint>
#include <memory>
#include <mutex>

#include "app/update/available_update.h"
#include "reactive/async/executor.h"

namespace tv {
namespace {

// One listening root at a time; `stopped` is read and written on the loop
// thread only, so a post that lands after the root went does nothing.
struct Listener {
  ShellRequestHandlers handlers;
  bool stopped = false;
};

std::mutex g_mu;
std::shared_ptr<Listener> g_listener;  // under g_mu
bool g_preferences_waiting = false;     // under g_mu

void deliver(const std::shared_ptr<Listener>& l, std::function<void()> ShellRequestHandlers::*which) {
  rx::post([l, which] {
    if (!l->stopped && l->handlers.*which) (l->handlers.*which)();
  });
}

void update_found() {
  std::shared_ptr<Listener> l;
  {
    std::lock_guard lock(g_mu);
    l = g_listener;
  }
  if (l) deliver(l, &ShellRequestHandlers::update_found);
}

}  // namespace

void request_preferences() {
  std::shared_ptr<Listener> l;
  {
    std::lock_guard lock(g_mu);
    l = g_listener;
    if (!l) g_preferences_waiting = true;
  }
  if (l) deliver(l, &ShellRequestHandlers::open_preferences);
}

std::function<void()> listen_shell_requests(ShellRequestHandlers handlers) {
  auto l = std::make_shared<Listener>(Listener{std::move(handlers)});
  bool preferences_waiting = false;
  {
    std::lock_guard lock(g_mu);
    g_listener = l;
    std::swap(preferences_waiting, g_preferences_waiting);
  }
  on_available_update(update_found);
  if (preferences_waiting) deliver(l, &ShellRequestHandlers::open_preferences);
  if (available_update_revision() != 0) deliver(l, &ShellRequestHandlers::update_found);
  return [l] {
    l->stopped = true;
    std::lock_guard lock(g_mu);
    if (g_listener == l) g_listener.reset();
  };
}

}  // namespace tv
