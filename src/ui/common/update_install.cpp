#include "ui/common/update_install.h"

#include <atomic>

#include "app/update/install_root.h"
#include "app/update/self_update.h"
#include "base/log.h"
#include "desktop/platform.h"
#include "reactive/reactive.h"

namespace tv {

namespace {

std::atomic<bool> g_installing{false};

// Lowers the guard on every way out of the task, cancellation included.
struct InstallGuard {
  ~InstallGuard() { g_installing.store(false); }
};

rx::Task<void> run_self_update(UpdateHooks hooks, std::string url) {
  InstallGuard guard;
  // Awaited as a named job: GCC 12 mishandles a capturing lambda made inside
  // the co_await expression.
  auto job = rx::run_blocking([hooks, url] { return hooks.self_update(url); });
  auto joined = co_await job;
  // A job that ended abnormally is not reported.
  if (!joined.ok()) co_return;
  // self_update returns only on failure.
  base::diag("updater", "self-update failed: {}", joined.value().chain());
  hooks.open_url(url);
}

}  // namespace

UpdateHooks default_update_hooks() {
  UpdateHooks h;
  h.can_self_update = [] { return runs_from_user_install(); };
  h.self_update = [](const std::string& url) { return self_update(url); };
  h.open_url = [](const std::string& url) {
    // Not waited for; a failure to start is ignored.
    (void)desktop::platform().open_url(url);
  };
  return h;
}

bool start_self_update(const rx::Handle& scope, UpdateHooks hooks, std::string url) {
  if (!scope.mounted()) return false;
  bool idle = false;
  if (!g_installing.compare_exchange_strong(idle, true)) return false;
  scope.spawn(run_self_update(std::move(hooks), std::move(url)));
  return true;
}

bool self_update_running() {
  return g_installing.load();
}

}  // namespace tv
