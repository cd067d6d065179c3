/*
 * Keeps handed-over pictures in order until a paint takes the oldest. It has no lock, so callers
 * must not overlap its calls.
 */
#include "native_player/present/paint_queue.h"

#include <utility>

namespace tv::player {

std::size_t PaintQueue::hand_over(FrameBytes bgra, std::uint32_t width, std::uint32_t height, Order order) {
  // Pictures let go here go back to their pool.
  std::size_t let_go = 0;
  if (order == Order::replaces) {
    let_go = waiting_.size();
    waiting_.clear();
  }
  waiting_.push_back(QueuedPicture{std::move(bgra), width, height, ++handed_});
  for (; waiting_.size() > kMaxWaiting; ++let_go) waiting_.pop_front();
  return let_go;
}

const QueuedPicture* PaintQueue::next_to_paint() {
  if (!waiting_.empty()) {
    // The picture shown before is let go here, which ends the use of any pointer returned for it.
    shown_ = std::move(waiting_.front());
    waiting_.pop_front();
  }
  return shown_ ? &*shown_ : nullptr;
}

}  // namespace tv::player
