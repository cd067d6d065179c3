#pragma once
// An unbounded multi-producer channel whose receiving end is awaited by
// tasks on the loop:
//
//   rx::Channel<Progress> ch;                  // copyable handle
//   std::thread([ch] { ch.send({...}); }).detach();
//   while (auto p = co_await ch.recv()) ...    // nothing once closed and drained
//
// Senders may be any thread; receivers are tasks on the loop. A value is only
// taken from the queue by a task that is still alive, so cancelling a waiting
// task never loses a value.

#include <coroutine>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "reactive/async/task.h"

namespace tv::rx {

template <class T>
class Channel {
  struct Waiter {
    std::shared_ptr<TaskState> state;
    std::coroutine_handle<> handle;
    std::shared_ptr<std::optional<T>> slot;
  };
  struct Shared {
    std::mutex mu;
    std::deque<T> queue;
    std::deque<Waiter> waiters;
    bool closed = false;
  };

 public:
  Channel() : s_(std::make_shared<Shared>()) {}

  // False when the channel is closed (the value is dropped).
  bool send(T v) const {
    std::optional<Waiter> w;
    {
      std::lock_guard lk(s_->mu);
      if (s_->closed) return false;
      s_->queue.push_back(std::move(v));
      if (!s_->waiters.empty()) {
        w = std::move(s_->waiters.front());
        s_->waiters.pop_front();
      }
    }
    if (w) wake_waiter(s_, std::move(*w));
    return true;
  }

  // Receivers get what is queued, then nothing.
  void close() const {
    std::deque<Waiter> ws;
    {
      std::lock_guard lk(s_->mu);
      s_->closed = true;
      ws.swap(s_->waiters);
    }
    for (auto& w : ws) wake_waiter(s_, std::move(w));
  }

  std::optional<T> try_recv() const {
    std::lock_guard lk(s_->mu);
    if (s_->queue.empty()) return std::nullopt;
    T v = std::move(s_->queue.front());
    s_->queue.pop_front();
    return v;
  }

  class RecvAwaiter {
   public:
    explicit RecvAwaiter(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    bool await_ready() {
      std::lock_guard lk(s_->mu);
      if (!s_->queue.empty()) {
        slot_->emplace(std::move(s_->queue.front()));
        s_->queue.pop_front();
        return true;
      }
      return s_->closed;
    }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
      Waiter w{state_of(h), h, slot_};
      bool ready = false;
      {
        std::lock_guard lk(s_->mu);
        if (!s_->queue.empty() || s_->closed)
          ready = true;
        else
          s_->waiters.push_back(w);
      }
      if (ready) wake_waiter(s_, std::move(w));
    }
    std::optional<T> await_resume() { return std::move(*slot_); }

   private:
    std::shared_ptr<Shared> s_;
    std::shared_ptr<std::optional<T>> slot_ = std::make_shared<std::optional<T>>();
  };

  RecvAwaiter recv() const { return RecvAwaiter(s_); }

 private:
  // On the loop: a live waiter takes the front value (or sees the close); a
  // waiter that lost the race to another receiver waits again.
  static void wake_waiter(std::shared_ptr<Shared> s, Waiter w) {
    post([s, w = std::move(w)]() mutable {
      if (w.state && (w.state->cancelled || !w.state->root)) {
        // The next waiter, if any, gets its chance at the value.
        std::optional<Waiter> next;
        {
          std::lock_guard lk(s->mu);
          if (!s->queue.empty() && !s->waiters.empty()) {
            next = std::move(s->waiters.front());
            s->waiters.pop_front();
          }
        }
        if (next) wake_waiter(s, std::move(*next));
        return;
      }
      {
        std::lock_guard lk(s->mu);
        if (!s->queue.empty()) {
          w.slot->emplace(std::move(s->queue.front()));
          s->queue.pop_front();
        } else if (!s->closed) {
          s->waiters.push_back(std::move(w));
          return;
        }
      }
      resume_now(w.state, w.handle);
    });
  }

  std::shared_ptr<Shared> s_;
};

// A single value handed from a callback (a dialog, a page reply) to a task.
template <class T>
class Oneshot {
  struct Shared {
    std::optional<T> value;
    std::shared_ptr<TaskState> state;
    std::coroutine_handle<> handle;
    bool set = false;
  };

 public:
  Oneshot() : s_(std::make_shared<Shared>()) {}

  // Loop thread. Later calls are ignored.
  void set(T v) const {
    if (s_->set) return;
    s_->set = true;
    s_->value.emplace(std::move(v));
    if (s_->handle) wake(s_->state, s_->handle);
  }

  struct Awaiter {
    std::shared_ptr<Shared> s;
    bool await_ready() const { return s->set; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
      s->state = state_of(h);
      s->handle = h;
    }
    T await_resume() { return std::move(*s->value); }
  };
  Awaiter operator co_await() const { return Awaiter{s_}; }

 private:
  std::shared_ptr<Shared> s_;
};

}  // namespace tv::rx
