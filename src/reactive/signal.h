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

#include <memory>
#include <utility>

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
    explicit WriteGuard(std::shared_ptr<Node> n) : n_(std::move(n)) {}
    WriteGuard(WriteGuard&& o) noexcept : n_(std::move(o.n_)) {}
    ~WriteGuard() {
      if (n_) n_->notify();
    }
    T& operator*() const { return n_->value; }
    T* operator->() const { return &n_->value; }

   private:
    std::shared_ptr<Node> n_;
  };

  Signal() : n_(std::make_shared<Node>(T{})) {}
  explicit Signal(T v) : n_(std::make_shared<Node>(std::move(v))) {}

  const T& read() const {
    n_->track();
    return n_->value;
  }
  const T& peek() const { return n_->value; }
  void set(T v) const {
    n_->value = std::move(v);
    n_->notify();
  }
  WriteGuard write() const { return WriteGuard(n_); }
  // Changes the value in place through `f` and notifies.
  template <class F>
  void update(F&& f) const {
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
