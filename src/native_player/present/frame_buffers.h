#pragma once
// Picture buffers the decode thread fills and the present loop lets go of.
// A 1080p BGRA picture is 8 MB: making and zero-filling a new one for every
// frame cost more than the copy it holds. A buffer goes back to its pool
// whenever its frame is dropped, replaced or painted, so after the first few
// frames the decoder only reuses.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace tv::player {

class FrameBufferPool {
 public:
  // A buffer of `size` bytes with whatever it held before (no fill when a
  // returned buffer already has that size).
  std::vector<std::uint8_t> take(std::size_t size);
  void give_back(std::vector<std::uint8_t> bytes);

  // Buffers handed out, and of those how many had to be made (tests, bench).
  std::uint64_t taken() const;
  std::uint64_t made() const;

 private:
  // More than the pictures in flight between the threads: the decoder runs
  // half a second ahead of the sound.
  static constexpr std::size_t kKept = 48;
  mutable std::mutex mu_;
  std::vector<std::vector<std::uint8_t>> free_;  // guarded by mu_
  std::uint64_t taken_ = 0, made_ = 0;           // guarded by mu_
};

// A picture's bytes; back to their pool (if any) when let go.
class FrameBytes {
 public:
  FrameBytes() = default;
  // Bytes of no pool (tests, stand-ins): freed as usual.
  FrameBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}  // NOLINT: implicit on purpose
  FrameBytes(std::vector<std::uint8_t> bytes, std::shared_ptr<FrameBufferPool> pool)
      : bytes_(std::move(bytes)), pool_(std::move(pool)) {}
  FrameBytes(FrameBytes&& other) noexcept = default;
  FrameBytes& operator=(FrameBytes&& other) noexcept {
    if (this != &other) {
      release();
      bytes_ = std::move(other.bytes_);
      pool_ = std::move(other.pool_);
    }
    return *this;
  }
  FrameBytes(const FrameBytes&) = delete;
  FrameBytes& operator=(const FrameBytes&) = delete;
  ~FrameBytes() { release(); }

  std::vector<std::uint8_t>& vector() { return bytes_; }
  const std::vector<std::uint8_t>& vector() const { return bytes_; }
  operator std::span<const std::uint8_t>() const { return bytes_; }  // NOLINT: reads as the bytes
  std::size_t size() const { return bytes_.size(); }
  const std::uint8_t& operator[](std::size_t i) const { return bytes_[i]; }

 private:
  void release();

  std::vector<std::uint8_t> bytes_;
  std::shared_ptr<FrameBufferPool> pool_;
};

}  // namespace tv::player
