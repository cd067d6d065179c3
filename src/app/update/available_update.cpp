#include "app/update/available_update.h"

#include <atomic>
#include <mutex>

namespace tv {

namespace {

std::mutex g_mu;
std::optional<Manifest> g_available;
std::atomic<std::uint64_t> g_revision{0};

}  // namespace

void set_available_update(const Manifest& manifest) {
  {
    std::lock_guard lock(g_mu);
    g_available = manifest;
  }
  g_revision.fetch_add(1);
}

std::optional<Manifest> available_update() {
  std::lock_guard lock(g_mu);
  return g_available;
}

std::uint64_t available_update_revision() {
  return g_revision.load();
}

}  // namespace tv
