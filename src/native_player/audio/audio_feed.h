#pragma once
// One player's side of the audio pump: its ring, its clock and the counters,
// queues, rate and fade that belong to that player's samples. Each player
// keeps its own, so a player that is built but not installed (or one being
// released) never disturbs the sound and clock of the installed one.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "native_player/audio/playback_clock.h"
#include "native_player/audio/sample_ring.h"

namespace tv::player {

struct GapMark {
  std::uint64_t boundary_frames = 0;
  std::int64_t target_ms = 0;
};

struct RateChange {
  std::uint64_t position_frames = 0;
  float rate = 1.0f;
};

class AudioFeed {
 public:
  AudioFeed(std::size_t ring_capacity, std::uint16_t channels, std::shared_ptr<PlaybackClock> clock)
      : ring(ring_capacity), channels(channels ? channels : 1), clock(std::move(clock)) {}

  SampleRing ring;
  const std::uint16_t channels;
  const std::shared_ptr<PlaybackClock> clock;

  // Frames pushed into / handed to the device from this ring since the
  // player's last seek; gap marks and rate changes are positions on them.
  std::atomic<std::uint64_t> pushed_frames{0};
  std::atomic<std::uint64_t> popped_frames{0};
  // Playback rate of the samples now leaving the device.
  std::atomic<float> rate{1.0f};
  // Set while a seek discards this player's audio; the fade follows it.
  std::atomic<bool> muted{false};
  std::atomic<float> gain{0.0f};

  // Held by the output callback while it pops and by a flush while it
  // discards: the ring has one consumer at a time.
  std::mutex consumer_mu;
  double rate_carry = 0.0;  // guarded by consumer_mu

  void push_gap_mark(std::uint64_t boundary, std::int64_t target);
  void clear_gap_marks();
  void push_rate_change(std::uint64_t position, float rate);
  void clear_rate_changes();

  // Empties the ring, unmutes and drops the gain to 0 so the next samples
  // fade in from silence.
  void flush();

 private:
  friend class Pump;
  std::mutex rate_mu_;
  std::deque<RateChange> rate_changes_;
  std::mutex gap_mu_;
  std::deque<GapMark> gap_marks_;
};

}  // namespace tv::player
