#include "reactive/async/executor.h"

#include <atomic>
#include <cstdlib>

#include "base/log.h"

namespace tv::rx {
namespace {
std::atomic<Executor*> g_executor{nullptr};
}

Executor& executor() {
  Executor* e = g_executor.load(std::memory_order_acquire);
  if (!e) {
    base::diag("reactive", "no loop installed before the first task or post");
    std::abort();
  }
  return *e;
}

bool has_executor() {
  return g_executor.load(std::memory_order_acquire) != nullptr;
}

void set_executor(Executor* e) {
  g_executor.store(e, std::memory_order_release);
}

void post(std::function<void()> fn) {
  executor().post(std::move(fn));
}

}  // namespace tv::rx
