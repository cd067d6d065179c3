#pragma once
// The loop every task, timer and re-render runs on. Production uses the GLib
// main loop; tests use a virtual loop whose clock only moves when told.

#include <cstdint>
#include <functional>
#include <memory>

#include "reactive/async/loop_link.h"

namespace tv::rx {

class Executor {
 public:
  Executor();
  virtual ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // Runs `fn` on the loop thread at a later turn. Safe from any thread while
  // the loop lives; code off the loop posts through link() (or rx::post),
  // which stays safe after the loop has ended.
  virtual void post(std::function<void()> fn) = 0;
  // Runs `fn` on the loop thread once `ms` milliseconds of loop time have
  // passed. Loop thread only. Returns an id for cancel_timer.
  virtual std::uint64_t post_after(std::int64_t ms, std::function<void()> fn) = 0;
  virtual void cancel_timer(std::uint64_t id) = 0;
  // Loop time in milliseconds (monotonic; virtual in tests).
  virtual std::int64_t now_ms() = 0;

  // Work running off the loop that will post back (blocking jobs). A virtual
  // loop waits for it before it calls itself idle; the GLib loop ignores it.
  virtual void begin_outside_work() {}
  virtual void end_outside_work() {}

  const std::shared_ptr<LoopLink>& link() const { return link_; }

 protected:
  // Each loop calls this first as it ends, while its members still live:
  // posts under way finish, later ones through the link are dropped.
  void close_link() { link_->close(); }

 private:
  std::shared_ptr<LoopLink> link_;
};

// The process's loop. Installed once by the host (or a test) before any task
// or component exists.
Executor& executor();
bool has_executor();
void set_executor(Executor* e);

// True on the thread that installed the loop, or anywhere while none is
// installed (a signal used before any loop exists belongs to no thread yet).
bool on_loop_thread();

// Posts to the loop installed now, from any thread; with no loop (it ended
// while the caller ran) `fn` is dropped with a diagnostic line.
void post(std::function<void()> fn);

}  // namespace tv::rx
