#pragma once
// The pictures between the present loop and the window's paint. The present
// loop hands each picture over at its time; the window paints when its main
// thread gets to it, and a busy main thread (the page's work, a machine
// whose cores are taken) sometimes gets to it only after the next picture
// came. Kept in one slot, the newer picture replaced the older unpainted:
// under load most lost pictures were lost that way. Here a picture that
// follows the one before in play waits for its own paint behind it, so a
// late paint shows both, one paint apart. At most three wait: a fourth
// means the oldest is more than three pictures late, and it goes unpainted.
// With two, a main thread held up a little past two picture periods on a
// loaded machine still cost a picture, a visible jump; a third waiting
// picture is shown at most three periods late (100 ms at 30 a second),
// still short of the lag of picture behind sound a viewer notices (about
// 125 ms). The present loop's pacing never looks at this queue, so a
// picture waiting here cannot move the clock. A picture that does not
// follow (after a seek, while paused, a redraw at a new size) replaces
// whatever waits.

#include <cstdint>
#include <deque>
#include <optional>

#include "native_player/present/frame_buffers.h"

namespace tv::player {

struct QueuedPicture {
  FrameBytes bgra;  // width x 4 bytes per row, rows top first
  std::uint32_t width = 0, height = 0;
  std::uint64_t seq = 0;  // 1, 2, ... in the order handed over
};

class PaintQueue {
 public:
  static constexpr std::size_t kMaxWaiting = 3;

  // How a picture relates to the one handed over before it.
  enum class Order { replaces, follows };

  // Returns how many waiting pictures it let go unpainted (replaced, or the
  // oldest past kMaxWaiting).
  std::size_t hand_over(FrameBytes bgra, std::uint32_t width, std::uint32_t height, Order order);
  // For a paint: the picture it is to show, the oldest waiting one if any
  // (it stays the shown picture for later paints), else the one shown
  // before; nothing before the first hand-over.
  const QueuedPicture* next_to_paint();
  // Pictures still waiting after the one next_to_paint() gave: the window
  // asks for another paint for them.
  bool waiting() const { return !waiting_.empty(); }
  std::size_t waiting_count() const { return waiting_.size(); }
  std::uint64_t handed() const { return handed_; }

 private:
  std::deque<QueuedPicture> waiting_;
  std::optional<QueuedPicture> shown_;
  std::uint64_t handed_ = 0;
};

}  // namespace tv::player
