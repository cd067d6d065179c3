#include "native_player/audio/sample_ring.h"

#include <algorithm>
#include <cstring>

namespace tv::player {

std::size_t SampleRing::size() const {
  const std::size_t h = head_.load(std::memory_order_acquire);
  const std::size_t t = tail_.load(std::memory_order_acquire);
  return h >= t ? h - t : buf_.size() - t + h;
}

std::size_t SampleRing::push(const float* src, std::size_t n) {
  const std::size_t cap = buf_.size();
  const std::size_t h = head_.load(std::memory_order_relaxed);
  const std::size_t t = tail_.load(std::memory_order_acquire);
  const std::size_t used = h >= t ? h - t : cap - t + h;
  const std::size_t room = cap - 1 - used;
  const std::size_t count = std::min(room, n);
  // At most two contiguous copies around the wrap.
  const std::size_t first = std::min(count, cap - h);
  std::memcpy(buf_.data() + h, src, first * sizeof(float));
  std::memcpy(buf_.data(), src + first, (count - first) * sizeof(float));
  head_.store((h + count) % cap, std::memory_order_release);
  return count;
}

std::size_t SampleRing::take(float* dst, std::size_t n) {
  const std::size_t cap = buf_.size();
  const std::size_t t = tail_.load(std::memory_order_relaxed);
  const std::size_t h = head_.load(std::memory_order_acquire);
  const std::size_t avail = h >= t ? h - t : cap - t + h;
  const std::size_t count = std::min(avail, n);
  if (dst) {
    const std::size_t first = std::min(count, cap - t);
    std::memcpy(dst, buf_.data() + t, first * sizeof(float));
    std::memcpy(dst + first, buf_.data(), (count - first) * sizeof(float));
  }
  tail_.store((t + count) % cap, std::memory_order_release);
  return count;
}

std::size_t SampleRing::pop(float* dst, std::size_t n) { return take(dst, n); }
std::size_t SampleRing::discard(std::size_t n) { return take(nullptr, n); }

}  // namespace tv::player
