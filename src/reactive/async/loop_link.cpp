#include "reactive/async/loop_link.h"

#include "base/log.h"
#include "reactive/async/executor.h"

namespace tv::rx {

LoopLink::LoopLink(Executor* loop) : loop_(loop) {}

bool LoopLink::post(std::function<void()> fn) {
  {
    std::lock_guard lk(mu_);
    if (loop_) {
      loop_->post(std::move(fn));
      return true;
    }
  }
  base::diag("reactive", "a post arrived after its loop ended; dropped");
  // `fn` is destroyed on return, outside the lock: what it owns may post again.
  return false;
}

void LoopLink::begin_outside_work() {
  std::lock_guard lk(mu_);
  if (loop_) loop_->begin_outside_work();
}

void LoopLink::end_outside_work() {
  std::lock_guard lk(mu_);
  if (loop_) loop_->end_outside_work();
}

void LoopLink::close() {
  std::lock_guard lk(mu_);
  loop_ = nullptr;
}

}  // namespace tv::rx
