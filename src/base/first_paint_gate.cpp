/*
 * Queues work while a flag is held and runs it on release; one mutex guards both flag and queue,
 * and is never held while work runs.
 */
#include "base/first_paint_gate.h"

#include <utility>

namespace base {

void FirstPaintGate::hold() {
  std::lock_guard lock(mu_);
  held_ = true;
}

void FirstPaintGate::open() {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(mu_);
    held_ = false;
    ready = std::exchange(waiting_, {});
  }
  // The flag is already clear, so work handed in now runs at once, possibly before older items
  // here.
  for (auto& work : ready) work();
}

void FirstPaintGate::after(std::function<void()> work) {
  {
    std::lock_guard lock(mu_);
    if (held_) {
      waiting_.push_back(std::move(work));
      return;
    }
  }
  work();
}

bool FirstPaintGate::held() const {
  std::lock_guard lock(mu_);
  return held_;
}

FirstPaintGate& first_paint_gate() {
  // Never destroyed: detached threads may hand in work while the process exits.
  static auto* gate = new FirstPaintGate;
  return *gate;
}

}  // namespace base
