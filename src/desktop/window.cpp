/*
 * Hands window events to registered handlers and asks the close guard, if set, whether closing is
 * refused.
 */
#include "desktop/window.h"

namespace tv::desktop {
namespace {
Window* g_window = nullptr;
}

std::uint64_t Window::add_event_handler(WindowEventHandler h) {
  std::uint64_t id = next_++;
  handlers_.emplace(id, std::move(h));
  return id;
}

void Window::remove_event_handler(std::uint64_t id) {
  handlers_.erase(id);
}

void Window::emit(const WindowEvent& e) {
  // Copy: a handler may add or remove handlers.
  auto handlers = handlers_;
  // The second lookup skips a handler that an earlier one removed during this event; one added
  // meanwhile waits for the next event.
  for (auto& [id, h] : handlers)
    if (handlers_.count(id)) h(e);
}

void Window::set_close_guard(std::function<bool()> guard) {
  close_guard_ = std::move(guard);
}

bool Window::close_refused() const {
  return close_guard_ && close_guard_();
}

Window& main_window() {
  static FakeWindow fallback;
  return g_window ? *g_window : fallback;
}

void set_main_window(Window* w) {
  g_window = w;
}

}  // namespace tv::desktop
