#pragma once
// The sending end of one job's progress channel. Copies share one end; when
// the last copy goes, the receiving side learns that the job is over (its
// `on_close` runs), whatever way the job ended. Sending never blocks and never
// fails the job: without a receiver the value is dropped.

#include <functional>
#include <memory>
#include <utility>

#include "base/channel.h"

namespace tv {

template <class T>
class Sender {
 public:
  // A sender nobody listens to.
  Sender() = default;
  Sender(std::function<bool(T)> send, std::function<void()> on_close = {})
      : state_(std::make_shared<State>(std::move(send), std::move(on_close))) {}

  // False when nobody received the value.
  bool send(T value) const { return state_ && state_->send && state_->send(std::move(value)); }

 private:
  struct State {
    State(std::function<bool(T)> s, std::function<void()> c)
        : send(std::move(s)), on_close(std::move(c)) {}
    ~State() {
      if (on_close) on_close();
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    std::function<bool(T)> send;
    std::function<void()> on_close;
  };
  std::shared_ptr<State> state_;
};

// A sender into a thread channel, which it closes at the end.
template <class T>
Sender<T> sender_to(std::shared_ptr<base::Channel<T>> channel) {
  return Sender<T>([channel](T v) { return channel->send(std::move(v)); },
                   [channel] { channel->close(); });
}

}  // namespace tv
