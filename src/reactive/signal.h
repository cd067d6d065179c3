#pragma once
// Signals: shared handles to a value, copyable into closures and tasks, used
// on the loop thread only.
//
//   rx::Signal<int> n(0);
//   n.read();          // the value; subscribes the current render or effect
//   n.peek();          // the value, subscribing nothing
//   n.set(3);          // stores and notifies, even when the value is equal
//   n.write()->insert(path);   // in-place change; notifies when the guard ends
//
// A signal made outside any component (a global) works the same way.
// Reads and writes off the loop thread are caught (see loop_check.h).

#include <cstdlib>
#include <memory>
#include <type_traits>
#include <utility>

#include "reactive/loop_check.h"
#include "reactive/observer.h"

namespace tv::rx {

template <class T>
class Signal {
  struct Node : SignalNode {
    explicit Node(T v) : value(std::move(v)) {}
    T value;
  };

 public:
  // In-place access that notifies when it ends.
  class WriteGuard {
   public:
    explicit WriteGuard(std::shared_ptr<Node> n, bool notify = true)
        : n_(std::move(n)), notify_(notify) {}
    WriteGuard(WriteGuard&& o) noexcept : n_(std::move(o.n_)), notify_(o.notify_) {}
    ~WriteGuard() {
      if (n_ && notify_) n_->notify();
    }
    T& operator*() const { return n_->value; }
    T* operator->() const { return &n_->value; }

   private:
    std::shared_ptr<Node> n_;
    bool notify_ = true;
  };

  Signal() : n_(std::make_shared<Node>(T{})) {}
  explicit Signal(T v) : n_(std::make_shared<Node>(std::move(v))) {}

  const T& read() const {
    if (check_loop_read()) n_->track();
    return n_->value;
  }
  const T& peek() const {
    check_loop_read();
    return n_->value;
  }
  void set(T v) const {
    if (!check_loop_write()) return;
    n_->value = std::move(v);
    n_->notify();
  }
  // Off the loop (refused) the guard holds a scratch copy nobody sees.
  WriteGuard write() const {
    if (!check_loop_write()) {
      if constexpr (std::is_copy_constructible_v<T>)
        return WriteGuard(std::make_shared<Node>(n_->value), false);
      else
        std::abort();
    }
    return WriteGuard(n_);
  }
  // Changes the value in place through `f` and notifies.
  template <class F>
  void update(F&& f) const {
    if (!check_loop_write()) return;
    f(n_->value);
    n_->notify();
  }

  // Same signal (not same value).
  bool operator==(const Signal& o) const { return n_ == o.n_; }
  std::size_t subscriber_count() const { return n_->subscriber_count(); }

 private:
  std::shared_ptr<Node> n_;
};

}  // namespace tv::rx
