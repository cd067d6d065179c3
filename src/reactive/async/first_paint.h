#pragma once
// co_await rx::first_paint(): resumes the task once the window's first screen
// has been drawn (base::first_paint_gate), at once when nothing holds the gate.
// Work that only competes with that screen waits here first.

#include <coroutine>

#include "base/first_paint_gate.h"
#include "reactive/async/task.h"

namespace tv::rx {

struct FirstPaintAwaiter {
  bool await_ready() const { return !base::first_paint_gate().held(); }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    // Back through the link of the loop the task runs on: a loop that ended
    // meanwhile drops the wake-up, and a task cancelled meanwhile stays asleep.
    base::first_paint_gate().after([loop = current_loop(), state = state_of(h), h] {
      loop->post([state, h] { resume_now(state, h); });
    });
  }
  void await_resume() const noexcept {}
};

inline FirstPaintAwaiter first_paint() {
  return {};
}

}  // namespace tv::rx
