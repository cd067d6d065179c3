#pragma once
// When the decoder falls behind the clock (the machine is busy elsewhere),
// pictures it releases too late are dropped by the present loop anyway:
// decoding them is work for nothing that delays the next picture further.
// The decoder then skips the pictures no other picture is predicted from
// (libavcodec's own frame skipping, as the warm-up after opening uses) until
// a picture comes out ahead of the clock again.

#include <cstdint>

namespace tv::player {

class CatchUp {
 public:
  // A released picture this far behind the clock starts skipping: the present
  // loop paints a picture up to 80 ms late and needs its own turn to get to it.
  static constexpr std::int64_t kBehindMs = 40;

  // `late_ms`: the clock (with the video latency) minus the time of the
  // picture the decoder just released; negative when it is ahead. True when
  // unreferenced pictures are to be skipped from now on.
  bool update(std::int64_t late_ms) {
    if (late_ms > kBehindMs) skipping_ = true;
    else if (late_ms < 0) skipping_ = false;
    return skipping_;
  }
  // Paused, seeking or just reopened: every picture counts again.
  void reset() { skipping_ = false; }
  bool skipping() const { return skipping_; }

 private:
  bool skipping_ = false;
};

}  // namespace tv::player
