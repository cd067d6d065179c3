#pragma once
// co_await rx::sleep_ms(400): resumes the task after that much loop time.

#include <coroutine>
#include <cstdint>

#include "reactive/async/task.h"

namespace tv::rx {

struct SleepAwaiter {
  std::int64_t ms;

  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    auto state = state_of(h);
    executor().post_after(ms, [state, h] { resume_now(state, h); });
  }
  void await_resume() const noexcept {}
};

inline SleepAwaiter sleep_ms(std::int64_t ms) {
  return SleepAwaiter{ms};
}

}  // namespace tv::rx
