#include "reactive/async/executor.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include "base/log.h"

namespace tv::rx {
namespace {
std::atomic<Executor*> g_executor{nullptr};
// The thread that installed the loop: the one signals and renders belong to.
std::atomic<std::thread::id> g_loop_thread{};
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
  g_loop_thread.store(e ? std::this_thread::get_id() : std::thread::id(), std::memory_order_release);
  g_executor.store(e, std::memory_order_release);
}

bool on_loop_thread() {
  std::thread::id loop = g_loop_thread.load(std::memory_order_acquire);
  return loop == std::thread::id() || loop == std::this_thread::get_id();
}

void post(std::function<void()> fn) {
  executor().post(std::move(fn));
}

}  // namespace tv::rx
