/*
 * Guards the gap marks and the rate changes with a lock each, and empties the ring under the
 * consumer lock.
 */
#include "native_player/audio/audio_feed.h"

namespace tv::player {

void AudioFeed::push_gap_mark(std::uint64_t boundary, std::int64_t target) {
  std::lock_guard lk(gap_mu_);
  gap_marks_.push_back({boundary, target});
}

void AudioFeed::clear_gap_marks() {
  std::lock_guard lk(gap_mu_);
  gap_marks_.clear();
}

void AudioFeed::push_rate_change(std::uint64_t position, float r) {
  std::lock_guard lk(rate_mu_);
  rate_changes_.push_back({position, r});
}

void AudioFeed::clear_rate_changes() {
  std::lock_guard lk(rate_mu_);
  rate_changes_.clear();
}

void AudioFeed::flush() {
  {
    std::lock_guard lk(consumer_mu);
    // Discards block by block until nothing is left to remove; gap marks, rate changes and frame
    // counters stay untouched.
    while (ring.discard(4096) > 0) {
    }
  }
  muted.store(false, std::memory_order_relaxed);
  gain.store(0.0f, std::memory_order_relaxed);
}

}  // namespace tv::player
