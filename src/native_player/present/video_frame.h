#pragma once
// A decoded picture on its way from the decode thread to the present loop.

#include <cstdint>
#include <vector>

namespace tv::player {

struct VideoFrame {
  std::vector<std::uint8_t> bgra;  // width x 4 bytes per row, rows packed, the player's size
  std::int64_t pts_ms = 0;
  std::uint64_t gen = 0;  // the seek generation the frame belongs to
};

}  // namespace tv::player
