/*
 * Implements a sequence lock: an odd counter marks a write in progress, and a reader repeats its
 * loads until the counter is even and unchanged around them.
 */
#include "native_player/audio/playback_clock.h"

#include <thread>

namespace tv::player {

std::int64_t PlaybackClock::now_ms() const {
  for (;;) {
    const std::uint64_t s1 = seq_.load(std::memory_order_acquire);
    if (s1 & 1) {
      std::this_thread::yield();
      continue;
    }
    const std::int64_t base = base_ms_.load(std::memory_order_relaxed);
    const std::uint64_t samples = samples_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    // A moved counter means that the base and the samples may belong to different anchors.
    if (seq_.load(std::memory_order_relaxed) != s1) continue;
    // The 128-bit product cannot overflow; 72000 samples at 48000 Hz give 1500 ms.
    const __int128 ms = static_cast<__int128>(samples) * 1000 / rate_;
    return base + static_cast<std::int64_t>(ms);
  }
}

// The caller must already have made the sequence odd; the last store makes it even and lets
// readers in.
void PlaybackClock::write_locked(std::uint64_t odd_seq, std::int64_t ms) {
  std::atomic_thread_fence(std::memory_order_release);
  base_ms_.store(ms, std::memory_order_relaxed);
  samples_.store(0, std::memory_order_release);
  seq_.store(odd_seq + 1, std::memory_order_release);
}

bool PlaybackClock::try_reanchor(std::int64_t ms) {
  std::uint64_t s = seq_.load(std::memory_order_relaxed);
  if (s & 1) return false;
  if (!seq_.compare_exchange_strong(s, s + 1, std::memory_order_acq_rel)) return false;
  write_locked(s + 1, ms);
  return true;
}

void PlaybackClock::reanchor(std::int64_t ms) {
  while (!try_reanchor(ms)) std::this_thread::yield();
}

}  // namespace tv::player
