#include "native_player/present/paint_queue.h"

#include <utility>

namespace tv::player {

void PaintQueue::hand_over(FrameBytes bgra, std::uint32_t width, std::uint32_t height, Order order) {
  // Pictures let go here go back to their pool.
  if (order == Order::replaces) waiting_.clear();
  waiting_.push_back(QueuedPicture{std::move(bgra), width, height, ++handed_});
  while (waiting_.size() > kMaxWaiting) waiting_.pop_front();
}

const QueuedPicture* PaintQueue::next_to_paint() {
  if (!waiting_.empty()) {
    shown_ = std::move(waiting_.front());
    waiting_.pop_front();
  }
  return shown_ ? &*shown_ : nullptr;
}

}  // namespace tv::player
