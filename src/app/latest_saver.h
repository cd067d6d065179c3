#pragma once
// Saves the latest of a stream of values, one save at a time, off the caller's
// thread. Saves started on separate threads can finish in any order, so an
// older set of stars could overwrite a newer one; here a value submitted
// while a save runs waits, and only the newest waiting value is written next.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace tv {

template <class T>
class LatestSaver {
 public:
  explicit LatestSaver(std::function<void(const T&)> save)
      : s_(std::make_shared<Shared>()) {
    s_->save = std::move(save);
  }

  // Queues `value`, replacing any value not yet being written.
  void submit(T value) {
    std::lock_guard lk(s_->mu);
    s_->pending = std::move(value);
    if (s_->running) return;
    s_->running = true;
    std::thread([s = s_] { drain(s); }).detach();
  }

  // Blocks until every submitted value is written (tests, shutdown).
  void flush() {
    std::unique_lock lk(s_->mu);
    s_->idle.wait(lk, [&] { return !s_->running; });
  }

 private:
  struct Shared {
    std::mutex mu;
    std::condition_variable idle;
    std::optional<T> pending;
    bool running = false;
    std::function<void(const T&)> save;
  };

  static void drain(const std::shared_ptr<Shared>& s) {
    std::unique_lock lk(s->mu);
    while (s->pending) {
      T value = std::move(*s->pending);
      s->pending.reset();
      lk.unlock();
      s->save(value);
      lk.lock();
    }
    s->running = false;
    s->idle.notify_all();
  }

  std::shared_ptr<Shared> s_;
};

}  // namespace tv
