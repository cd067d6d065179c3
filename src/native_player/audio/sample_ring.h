#pragma once
// A lock-free single-producer single-consumer ring of 32-bit float samples:
// the decode thread pushes, the output callback pops. Neither side ever waits
// for the other.

#include <atomic>
#include <cstddef>
#include <vector>

namespace tv::player {

class SampleRing {
 public:
  explicit SampleRing(std::size_t capacity) : buf_(capacity + 1) {}

  // Producer: copies as many of `n` samples as fit; returns how many.
  std::size_t push(const float* src, std::size_t n);
  // Consumer: copies up to `n` queued samples into `dst`; returns how many.
  std::size_t pop(float* dst, std::size_t n);
  // Consumer: throws away up to `n` queued samples.
  std::size_t discard(std::size_t n);

  std::size_t size() const;
  std::size_t capacity() const { return buf_.size() - 1; }

 private:
  std::size_t take(float* dst, std::size_t n);

  std::vector<float> buf_;
  alignas(64) std::atomic<std::size_t> head_{0};  // next write, producer-owned
  alignas(64) std::atomic<std::size_t> tail_{0};  // next read, consumer-owned
};

}  // namespace tv::player
