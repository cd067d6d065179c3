#pragma once
// The per-player playback clock: source frames played since the last
// re-anchor on top of a base time. The output callback adds frames; the
// decode loop, the present loop and gap jumps re-anchor it. Readers retry
// around a sequence counter instead of taking a lock.

#include <atomic>
#include <cstdint>

namespace tv::player {

class PlaybackClock {
 public:
  explicit PlaybackClock(std::uint32_t device_rate) : rate_(device_rate ? device_rate : 1) {}

  // base + samples x 1000 / rate, truncated.
  std::int64_t now_ms() const;

  // Writers serialise by moving the sequence from even to odd with a
  // compare-and-swap, so two re-anchors can never interleave their stores.
  // Waits while another writer is inside (never called from the audio
  // callback).
  void reanchor(std::int64_t ms);
  // One attempt: false when another writer holds the sequence. The audio
  // callback uses this so it never spins behind a preempted writer.
  bool try_reanchor(std::int64_t ms);

  // The output callback's advance: a plain atomic add, never a wait.
  void add_frames(std::uint64_t frames) { samples_.fetch_add(frames, std::memory_order_relaxed); }

  std::uint32_t rate() const { return rate_; }

 private:
  void write_locked(std::uint64_t odd_seq, std::int64_t ms);

  std::atomic<std::uint64_t> samples_{0};
  std::atomic<std::int64_t> base_ms_{0};
  std::atomic<std::uint64_t> seq_{0};
  std::uint32_t rate_;
};

}  // namespace tv::player
