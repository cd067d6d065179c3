/*
 * Holds seeks inside the open video by clamping them to one shared limit before they reach the
 * stage wishes.
 */
#include "ui/player/seek_bounds.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "ui/player/stage_wishes.h"

namespace tv {

namespace {

constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

// Written on the loop, read by whichever handler seeks.
std::atomic<std::int64_t>& seek_limit() {
  static std::atomic<std::int64_t> limit{kNoLimit};
  return limit;
}

}  // namespace

void set_open_video_length_ms(std::optional<std::int64_t> length_ms) {
  // Zero and negative lengths count as unknown, which also keeps the upper bound from falling
  // below 0, where clamp is undefined.
  seek_limit().store(length_ms && *length_ms > 0 ? *length_ms : kNoLimit);
}

// With a length of 90000, a seek to 95000 lands on 90000 and one to -500 on 0.
std::int64_t bounded_seek_ms(std::int64_t ms) { return std::clamp<std::int64_t>(ms, 0, seek_limit().load()); }

void seek_open_video(std::int64_t ms) { stage_wishes().set_desired_seek(bounded_seek_ms(ms)); }

void arrow_seek_open_video(std::int64_t dir) { stage_wishes().arrow_seek(dir, 0, seek_limit().load()); }

}  // namespace tv
