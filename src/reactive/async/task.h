#pragma once
// Coroutine tasks resumed on the loop.
//
//   rx::Task<int> fetch_count();             // a coroutine returning int
//   scope.spawn(do_work());                  // runs on the loop, owned by `scope`
//   int n = co_await fetch_count();          // awaiting another task inline
//
// A spawned task belongs to a TaskScope. Ending the scope cancels the task:
// its coroutine frames are destroyed at the suspension point they are parked
// on (or, when the task is running at that moment, at its next one), so code
// after a co_await never runs for a component that is gone.

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "reactive/async/executor.h"

namespace tv::rx {

class TaskScope;

// Shared by every frame of one spawned task and by whatever will wake it.
struct TaskState {
  std::coroutine_handle<> root;
  TaskScope* scope = nullptr;
  bool cancelled = false;
  bool running = false;
  bool done = false;

  // Destroys the root frame (and with it every frame it awaits) once.
  void destroy_frames();
};

// Resumes `h` on the loop unless the task was cancelled meanwhile. Every
// awaiter wakes its task through this, never by resuming directly.
void wake(const std::shared_ptr<TaskState>& state, std::coroutine_handle<> h);
// The same, called on the loop thread right now (the caller is a posted closure).
void resume_now(const std::shared_ptr<TaskState>& state, std::coroutine_handle<> h);

namespace detail {

struct PromiseBase {
  std::shared_ptr<TaskState> state;
  std::coroutine_handle<> continuation;
  std::exception_ptr error;

  std::suspend_always initial_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      auto& p = h.promise();
      if (p.continuation) return p.continuation;
      // A root frame: mark the task done; resume_now destroys it.
      if (p.state) p.state->done = true;
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
};

}  // namespace detail

// Awaiters find the task they suspend through the awaiting frame's promise.
template <class P>
concept HasTaskState = requires(P& p) {
  p.state;
};

template <class T>
class [[nodiscard]] Task {
 public:
  struct promise_type : detail::PromiseBase {
    std::optional<T> value;
    Task get_return_object() {
      return Task(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    template <class U>
    void return_value(U&& v) {
      value.emplace(std::forward<U>(v));
    }
  };

  Task() = default;
  explicit Task(std::coroutine_handle<promise_type> h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Task() {
    if (h_) h_.destroy();
  }

  bool await_ready() const noexcept { return false; }
  template <class P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiting) noexcept {
    h_.promise().continuation = awaiting;
    if constexpr (HasTaskState<P>) h_.promise().state = awaiting.promise().state;
    return h_;
  }
  T await_resume() {
    auto& p = h_.promise();
    if (p.error) std::rethrow_exception(p.error);
    return std::move(*p.value);
  }

  std::coroutine_handle<promise_type> release() { return std::exchange(h_, {}); }

 private:
  std::coroutine_handle<promise_type> h_;
};

template <>
class [[nodiscard]] Task<void> {
 public:
  struct promise_type : detail::PromiseBase {
    Task get_return_object() {
      return Task(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    void return_void() {}
  };

  Task() = default;
  explicit Task(std::coroutine_handle<promise_type> h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Task() {
    if (h_) h_.destroy();
  }

  bool await_ready() const noexcept { return false; }
  template <class P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiting) noexcept {
    h_.promise().continuation = awaiting;
    if constexpr (HasTaskState<P>) h_.promise().state = awaiting.promise().state;
    return h_;
  }
  void await_resume() {
    if (h_.promise().error) std::rethrow_exception(h_.promise().error);
  }

  std::coroutine_handle<promise_type> release() { return std::exchange(h_, {}); }

 private:
  std::coroutine_handle<promise_type> h_;
};

// Owns spawned tasks; ending it cancels those still running.
class TaskScope {
 public:
  TaskScope() = default;
  ~TaskScope() { cancel_all(); }
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;

  // Starts `task` on a later turn of the loop.
  void spawn(Task<void> task);
  // Cancels every task of the scope; the scope stays usable for new ones.
  void cancel_all();
  std::size_t live_tasks() const { return tasks_.size(); }

 private:
  friend struct TaskState;
  friend void resume_now(const std::shared_ptr<TaskState>&, std::coroutine_handle<>);
  std::set<std::shared_ptr<TaskState>> tasks_;
};

// A scope that lives as long as the process, for tasks that belong to no
// component.
TaskScope& process_scope();

// The task state of the coroutine that awaits, for awaiters.
template <class P>
std::shared_ptr<TaskState> state_of(std::coroutine_handle<P> h) {
  if constexpr (HasTaskState<P>)
    return h.promise().state;
  else
    return nullptr;
}

}  // namespace tv::rx
