#pragma once
// One serial writer per file, writing only the latest value handed to it.
// Screens save favourites and collections on every click; if each click
// started its own writer thread, an older set could finish after a newer one
// and win. Here at most one write runs at a time, and values that arrive
// while it runs collapse into the newest, written next.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/thread_pool.h"

namespace tv {

template <class T>
class LatestSaver {
 public:
  using Write = std::function<void(const T&)>;
  // `write` runs on the blocking pool (or on `pool`), never twice at once.
  explicit LatestSaver(Write write, base::ThreadPool* pool = nullptr)
      : state_(std::make_shared<State>()) {
    state_->write = std::move(write);
    state_->pool = pool;
  }

  // Queues `value` as the next to write, replacing one not yet started.
  void submit(T value) {
    std::shared_ptr<State> s = state_;
    {
      std::lock_guard lock(s->mu);
      s->pending = std::move(value);
      if (s->running) return;
      s->running = true;
    }
    base::ThreadPool& pool = s->pool ? *s->pool : base::blocking_pool();
    pool.post([s] { drain(*s); });
  }

  // Waits until everything submitted so far has been written.
  void wait_idle() const {
    std::unique_lock lock(state_->mu);
    state_->idle.wait(lock, [&] { return !state_->running; });
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable idle;
    std::optional<T> pending;
    bool running = false;
    Write write;
    base::ThreadPool* pool = nullptr;
  };

  static void drain(State& s) {
    for (;;) {
      T value;
      {
        std::lock_guard lock(s.mu);
        if (!s.pending) {
          s.running = false;
          s.idle.notify_all();
          return;
        }
        value = std::move(*s.pending);
        s.pending.reset();
      }
      s.write(value);
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace tv
