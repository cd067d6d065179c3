#pragma once
// co_await rx::run_blocking(fn): runs `fn` on the blocking pool and resumes
// the task on the loop with its result.
//
// Build the job in a statement of its own when its captures own memory:
//
//   auto job = rx::run_blocking([address] { return request_magic_link(address); });
//   auto joined = co_await job;
//
// GCC 12 destroys such a closure twice when it is a temporary inside the
// co_await expression itself (a compiler fault, not ours to fix here).
//
// The result keeps the job's own outcome apart from the job failing to give
// one: `joined.ok()` is false only when the job threw or was dropped before it
// ran; a job returning base::Result<T> still reports its own error inside
// `joined.value()`.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/thread_pool.h"
#include "reactive/async/task.h"

namespace tv::rx {

// Why a blocking job ended without a result.
struct JoinError {
  std::string message;  // "job panicked: ...", "job cancelled"
};

template <class T>
class Joined {
 public:
  Joined(T v) : value_(std::move(v)) {}
  Joined(JoinError e) : error_(std::move(e)) {}
  bool ok() const { return value_.has_value(); }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  const JoinError& error() const { return *error_; }

 private:
  std::optional<T> value_;
  std::optional<JoinError> error_;
};

template <>
class Joined<void> {
 public:
  Joined() = default;
  Joined(JoinError e) : error_(std::move(e)) {}
  bool ok() const { return !error_.has_value(); }
  const JoinError& error() const { return *error_; }

 private:
  std::optional<JoinError> error_;
};

namespace detail {

template <class R>
struct JobSlot {
  std::function<R()> job;
  std::optional<Joined<R>> result;
  std::shared_ptr<TaskState> state;
  std::coroutine_handle<> handle;
  // The loop the job was started from: the job answers there or nowhere,
  // even when that loop has ended (or another was installed) meanwhile.
  std::shared_ptr<LoopLink> loop;
  bool finished = false;

  // Called once on the pool thread (or by the guard when the job is dropped).
  void finish(Joined<R> r, const std::shared_ptr<JobSlot>& self) {
    result.emplace(std::move(r));
    loop->post([self] { resume_now(self->state, self->handle); });
    loop->end_outside_work();
  }
};

std::string describe_exception(std::exception_ptr e);

// Reports "job cancelled" when the pool drops the job without running it.
template <class R>
struct DropGuard {
  std::shared_ptr<JobSlot<R>> slot;
  DropGuard(std::shared_ptr<JobSlot<R>> s) : slot(std::move(s)) {}
  DropGuard(DropGuard&& o) noexcept : slot(std::move(o.slot)) {}
  ~DropGuard() {
    if (slot && !slot->finished) {
      slot->finished = true;
      slot->finish(Joined<R>(JoinError{"job cancelled"}), slot);
    }
  }
};

}  // namespace detail

template <class F>
class BlockingAwaiter {
 public:
  using R = std::invoke_result_t<F>;

  // The job lives in the heap slot from here on: the awaiter itself holds
  // only a pointer, whatever the compiler does with the temporary awaiter.
  template <class G>
  explicit BlockingAwaiter(G&& f, base::ThreadPool* pool)
      : slot_(std::make_shared<detail::JobSlot<R>>()), pool_(pool) {
    slot_->job = std::function<R()>(std::forward<G>(f));
  }

  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    slot_->state = state_of(h);
    slot_->handle = h;
    slot_->loop = current_loop();
    slot_->loop->begin_outside_work();
    auto guard = std::make_shared<detail::DropGuard<R>>(slot_);
    pool_->post([guard] {
      auto slot = guard->slot;
      slot->finished = true;
      auto job = std::move(slot->job);
      try {
        if constexpr (std::is_void_v<R>) {
          job();
          slot->finish(Joined<R>(), slot);
        } else {
          slot->finish(Joined<R>(job()), slot);
        }
      } catch (...) {
        slot->finish(Joined<R>(JoinError{"job panicked: " +
                                         detail::describe_exception(std::current_exception())}),
                     slot);
      }
    });
  }
  Joined<R> await_resume() { return std::move(*slot_->result); }

 private:
  std::shared_ptr<detail::JobSlot<R>> slot_;
  base::ThreadPool* pool_;
};

template <class F>
BlockingAwaiter<std::decay_t<F>> run_blocking(F&& f,
                                              base::ThreadPool& pool = base::blocking_pool()) {
  return BlockingAwaiter<std::decay_t<F>>(std::forward<F>(f), &pool);
}

}  // namespace tv::rx
