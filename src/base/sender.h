#pragma once
// The sending side of a progress or event stream, detached from the kind of
// channel behind it: a worker thread gets a Sender and never learns whether a
// task on the UI loop, a plain thread or a test reads what it sends.
//
// Copies share one connection. Sending never blocks and is silently dropped
// once the receiving side is gone. When the last copy is destroyed the
// receiving side is told, so a receiver can end when every sender has ended.

#include <functional>
#include <memory>
#include <utility>

#include "base/channel.h"

namespace base {

template <class T>
class Sender {
 public:
  // A sender connected to nothing: every send is dropped.
  Sender() = default;
  // `deliver` hands one value over and returns false when nobody receives any
  // more; `on_last_drop` runs once, when the last copy of this sender goes.
  explicit Sender(std::function<bool(T)> deliver, std::function<void()> on_last_drop = {})
      : core_(std::make_shared<Core>(std::move(deliver), std::move(on_last_drop))) {}

  // False when the value was dropped.
  bool send(T value) const { return core_ && core_->deliver && core_->deliver(std::move(value)); }

  explicit operator bool() const { return core_ != nullptr; }

 private:
  struct Core {
    Core(std::function<bool(T)> d, std::function<void()> c)
        : deliver(std::move(d)), on_last_drop(std::move(c)) {}
    ~Core() {
      if (on_last_drop) on_last_drop();
    }
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    std::function<bool(T)> deliver;
    std::function<void()> on_last_drop;
  };
  std::shared_ptr<Core> core_;
};

// A thread channel with its first sender: the channel closes when the last
// copy of the sender is gone, and receiving ends once it is drained.
template <class T>
struct SenderChannel {
  Sender<T> sender;
  std::shared_ptr<Channel<T>> receiver;
};

template <class T>
SenderChannel<T> make_sender_channel() {
  auto channel = std::make_shared<Channel<T>>();
  Sender<T> sender([channel](T v) { return channel->send(std::move(v)); },
                   [channel] { channel->close(); });
  return {std::move(sender), std::move(channel)};
}

}  // namespace base
