#pragma once
// Multi-producer multi-consumer channel between threads: unbounded, or
// bounded for a sender that must never block (it retries try_send). A
// sender that keeps only so many values queued waits for room with
// wait_below, woken by the receive that makes it.

#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace base {

template <class T>
class Channel {
 public:
  Channel() = default;
  // A bound for try_send; send itself never refuses a value for room.
  explicit Channel(std::size_t capacity) : capacity_(capacity) {}

  // Returns false when the channel is closed (the value is dropped).
  bool send(T v) {
    {
      std::lock_guard lk(mu_);
      if (closed_) return false;
      q_.push_back(std::move(v));
    }
    cv_.notify_one();
    return true;
  }

  enum class TrySend { sent, full, closed };
  // Never waits: on full or closed the value stays with the caller.
  TrySend try_send(T& v) {
    {
      std::lock_guard lk(mu_);
      if (closed_) return TrySend::closed;
      if (q_.size() >= capacity_) return TrySend::full;
      q_.push_back(std::move(v));
    }
    cv_.notify_one();
    return TrySend::sent;
  }

  // Blocks until a value arrives; nothing once closed and drained.
  std::optional<T> recv() {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return !q_.empty() || closed_; });
    return pop_locked();
  }

  std::optional<T> try_recv() {
    std::lock_guard lk(mu_);
    return pop_locked();
  }

  template <class Rep, class Period>
  std::optional<T> recv_for(std::chrono::duration<Rep, Period> d) {
    std::unique_lock lk(mu_);
    cv_.wait_for(lk, d, [&] { return !q_.empty() || closed_; });
    return pop_locked();
  }

  // Waits until fewer than `n` values are queued, the channel is closed, or
  // `d` has passed; true when fewer than `n` are queued.
  template <class Rep, class Period>
  bool wait_below(std::size_t n, std::chrono::duration<Rep, Period> d) {
    std::unique_lock lk(mu_);
    ++room_waiters_;
    room_cv_.wait_for(lk, d, [&] { return q_.size() < n || closed_; });
    --room_waiters_;
    return q_.size() < n;
  }

  // Wakes every receiver and every sender waiting for room; values already
  // queued can still be received.
  void close() {
    {
      std::lock_guard lk(mu_);
      closed_ = true;
    }
    cv_.notify_all();
    room_cv_.notify_all();
  }

  bool closed() const {
    std::lock_guard lk(mu_);
    return closed_;
  }

  std::size_t size() const {
    std::lock_guard lk(mu_);
    return q_.size();
  }

 private:
  std::optional<T> pop_locked() {
    if (q_.empty()) return std::nullopt;
    T v = std::move(q_.front());
    q_.pop_front();
    if (room_waiters_ > 0) room_cv_.notify_all();
    return v;
  }

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable room_cv_;  // a value was taken, or the channel closed
  std::size_t room_waiters_ = 0;     // guarded by mu_
  std::deque<T> q_;
  std::size_t capacity_ = static_cast<std::size_t>(-1);
  bool closed_ = false;
};

}  // namespace base
