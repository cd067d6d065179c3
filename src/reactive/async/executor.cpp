#include "reactive/async/executor.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/log.h"

namespace tv::rx {
namespace {
std::atomic<Executor*> g_executor{nullptr};
// The thread that installed the loop: the one signals and renders belong to.
std::atomic<std::thread::id> g_loop_thread{};

// The installed loop's link, swapped under the mutex so that a thread taking
// it never sees a loop half uninstalled. Never destroyed: workers may still
// post while the process exits.
std::mutex& link_mutex() {
  static auto* mu = new std::mutex;
  return *mu;
}
const std::shared_ptr<LoopLink>& no_loop() {
  static auto* link = new std::shared_ptr<LoopLink>(std::make_shared<LoopLink>(nullptr));
  return *link;
}
std::shared_ptr<LoopLink>& installed_link() {
  static auto* link = new std::shared_ptr<LoopLink>(no_loop());
  return *link;
}

}  // namespace

Executor::Executor() : link_(std::make_shared<LoopLink>(this)) {}

Executor::~Executor() {
  link_->close();
}

std::shared_ptr<LoopLink> current_loop() {
  std::lock_guard lk(link_mutex());
  return installed_link();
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
  {
    std::lock_guard lk(link_mutex());
    installed_link() = e ? e->link() : no_loop();
  }
  g_loop_thread.store(e ? std::this_thread::get_id() : std::thread::id(), std::memory_order_release);
  g_executor.store(e, std::memory_order_release);
}

bool on_loop_thread() {
  std::thread::id loop = g_loop_thread.load(std::memory_order_acquire);
  return loop == std::thread::id() || loop == std::this_thread::get_id();
}

void post(std::function<void()> fn) {
  current_loop()->post(std::move(fn));
}

}  // namespace tv::rx
