/*
 * Holds one manifest for the whole process behind a mutex. Each set also moves an atomic counter,
 * which a reader can poll without the lock, and then calls the listener.
 */
#include "app/update/available_update.h"

#include <atomic>
#include <mutex>

namespace tv {

namespace {

std::mutex g_mu;
std::optional<Manifest> g_available;
std::atomic<std::uint64_t> g_revision{0};
std::function<void()> g_listener;  // under g_mu

}  // namespace

void set_available_update(const Manifest& manifest) {
  {
    std::lock_guard lock(g_mu);
    g_available = manifest;
  }
  g_revision.fetch_add(1);
  // Copied under the lock but called after its release: a listener that calls available_update()
  // would otherwise block on the g_mu its own thread holds.
  std::function<void()> listener;
  {
    std::lock_guard lock(g_mu);
    listener = g_listener;
  }
  if (listener) listener();
}

void forget_available_update() {
  std::lock_guard lock(g_mu);
  g_available.reset();
  g_revision.store(0);
}

void on_available_update(std::function<void()> listener) {
  std::lock_guard lock(g_mu);
  g_listener = std::move(listener);
}

std::optional<Manifest> available_update() {
  std::lock_guard lock(g_mu);
  return g_available;
}

std::uint64_t available_update_revision() {
  return g_revision.load();
}

}  // namespace tv
