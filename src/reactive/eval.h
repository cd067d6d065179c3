#pragma once
// A script evaluated in the page with a two-way channel:
//
//   auto ch = cx.eval("send(document.title); const v = await recv(); ...");
//   ch.send(Json{...});                    // program -> page: `await recv()`
//   std::optional<Json> m = co_await ch.recv();   // page -> program: `send(v)`
//
// The channel is open while the script is pending and its owning component is
// mounted; afterwards recv() gives nothing and send() is dropped, as are
// messages the finished or orphaned script still posts.

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

#include "base/json.h"
#include "reactive/async/task.h"

namespace tv::rx {

class Runtime;

struct EvalState {
  int id = 0;
  Runtime* runtime = nullptr;
  bool open = true;
  std::deque<base::json::Json> inbox;
  std::shared_ptr<TaskState> waiter_state;
  std::coroutine_handle<> waiter;

  void deliver(base::json::Json v);
  void close();
};

class EvalHandle {
 public:
  EvalHandle() = default;
  explicit EvalHandle(std::shared_ptr<EvalState> s) : s_(std::move(s)) {}

  // To the page's `await recv()`. Dropped once the channel is closed.
  void send(const base::json::Json& v) const;
  bool open() const { return s_ && s_->open; }
  int id() const { return s_ ? s_->id : 0; }

  struct RecvAwaiter {
    std::shared_ptr<EvalState> s;
    bool await_ready() const { return !s || !s->inbox.empty() || !s->open; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
      s->waiter_state = state_of(h);
      s->waiter = h;
    }
    std::optional<base::json::Json> await_resume() {
      if (!s || s->inbox.empty()) return std::nullopt;
      auto v = std::move(s->inbox.front());
      s->inbox.pop_front();
      return v;
    }
  };
  // The next value the script sent, or nothing once the channel closed.
  RecvAwaiter recv() const { return RecvAwaiter{s_}; }

 private:
  std::shared_ptr<EvalState> s_;
};

}  // namespace tv::rx
