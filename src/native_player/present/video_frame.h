#pragma once
// A decoded picture on its way from the decode thread to the present loop.

#include <cstdint>

#include "native_player/present/frame_buffers.h"

namespace tv::player {

struct VideoFrame {
  FrameBytes bgra;  // width x 4 bytes per row, rows packed
  std::int64_t pts_ms = 0;
  std::uint64_t gen = 0;  // the seek generation the frame belongs to
  std::uint32_t width = 0, height = 0;
  // The picture already shown, scaled again for a new stage size while
  // paused: painted even though it is no newer than the last one.
  bool redraw = false;
};

}  // namespace tv::player
