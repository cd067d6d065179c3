#pragma once
// A bounded queue between threads of the overlay pass. Senders block while it
// is full and learn when the receiver has gone; the receiver learns when every
// sender has finished. This bound is what keeps a fast renderer from running
// far ahead of a slow one and holding many frames in memory.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace tv::render {

template <class T>
class BoundedQueue {
 public:
  BoundedQueue(std::size_t capacity, std::size_t senders)
      : capacity_(capacity), senders_(senders) {}

  // Blocks while full. False when the receiver has gone (the value is dropped).
  bool push(T value) {
    std::unique_lock lk(mu_);
    not_full_.wait(lk, [&] { return q_.size() < capacity_ || receiver_gone_; });
    if (receiver_gone_) return false;
    q_.push_back(std::move(value));
    not_empty_.notify_one();
    return true;
  }

  // Blocks while empty. Nothing once every sender has finished and the queue
  // is drained.
  std::optional<T> pop() {
    std::unique_lock lk(mu_);
    not_empty_.wait(lk, [&] { return !q_.empty() || senders_ == 0; });
    if (q_.empty()) return std::nullopt;
    T v = std::move(q_.front());
    q_.pop_front();
    not_full_.notify_one();
    return v;
  }

  // One sender is done.
  void sender_done() {
    std::lock_guard lk(mu_);
    if (senders_ > 0) --senders_;
    not_empty_.notify_all();
  }

  // The receiver has stopped; queued values are released.
  void receiver_done() {
    std::lock_guard lk(mu_);
    receiver_gone_ = true;
    q_.clear();
    not_full_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable not_full_, not_empty_;
  std::deque<T> q_;
  std::size_t capacity_;
  std::size_t senders_;
  bool receiver_gone_ = false;
};

}  // namespace tv::render
