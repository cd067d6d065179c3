#pragma once
// Where the present loop puts pictures: the video view in the window, or a
// recording stand-in in tests.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "base/error.h"
#include "native_player/present/crop_state.h"
#include "native_player/present/frame_buffers.h"
#include "native_player/present/paint_queue.h"

namespace tv::player {

// The size a view draws pictures at, so the decoder scales each picture once
// to it instead of handing over the full frame for the drawing to sample
// down (with no GPU, that sampling was the largest cost of playing). The
// view sets it, the decode thread reads it; 0 x 0: the full frame.
class WantedSize {
 public:
  void set(std::uint32_t width, std::uint32_t height) {
    packed_.store(std::uint64_t{width} << 32 | height, std::memory_order_relaxed);
  }
  std::pair<std::uint32_t, std::uint32_t> get() const {
    const std::uint64_t p = packed_.load(std::memory_order_relaxed);
    return {static_cast<std::uint32_t>(p >> 32), static_cast<std::uint32_t>(p)};
  }

 private:
  std::atomic<std::uint64_t> packed_{0};
};

class FrameView {
 public:
  virtual ~FrameView() = default;
  // Replaces the picture with `bgra`, a width x height picture (width x 4 x
  // height bytes at least; extra bytes are ignored). A short buffer fails
  // and keeps the last picture.
  virtual base::Status upload_bgra(std::span<const std::uint8_t> bgra, std::uint32_t width,
                                   std::uint32_t height) = 0;
  // The same, taking the bytes over: a view that keeps the picture until it
  // is drawn holds these instead of a copy (a 1080p picture is 8 MB).
  // `follows`: the picture comes next in play after the one handed before,
  // which a view that has not drawn that one yet still shows first.
  using Order = PaintQueue::Order;
  virtual base::Status upload_frame(FrameBytes bgra, std::uint32_t width, std::uint32_t height,
                                    Order order = Order::replaces) {
    (void)order;
    return upload_bgra(bgra, width, height);
  }
  // Shows the uploaded picture.
  virtual base::Status present() = 0;
  virtual CropState& crop() = 0;

  WantedSize& wanted_size() { return wanted_; }

 private:
  WantedSize wanted_;
};

// "upload_bgra: buffer too small (n < required)" when the bytes cannot fill
// a width x height picture.
base::Status check_upload_size(std::size_t have, std::uint32_t width, std::uint32_t height);

}  // namespace tv::player
