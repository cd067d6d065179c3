#pragma once
// Pixel buffers of the overlay pass and how they reach the encoder.
//
// The writer sends every frame of the video to the encoder, repeating the
// last full frame for each duplicate: at 1080 × 1920 that is 8 MB per frame,
// about 15 GB for one minute. Copying all of it into the pipe cost as much as
// the whole page rendering, so full frames live in pages of their own that
// are handed to the pipe by reference (vmsplice) instead of being copied.
// That is safe only because a buffer is never written again once filled, and
// because its pages are returned with munmap: pages still queued in the pipe
// stay alive and unchanged until the encoder has read them.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tv::render {

class FrameBuffer {
 public:
  FrameBuffer() = default;
  // `size` bytes of zeroed memory; an empty buffer when `size` is 0 or the
  // memory cannot be had (the caller checks).
  static FrameBuffer allocate(std::size_t size);

  FrameBuffer(FrameBuffer&& o) noexcept : data_(o.data_), size_(o.size_) {
    o.data_ = nullptr;
    o.size_ = 0;
  }
  FrameBuffer& operator=(FrameBuffer&& o) noexcept;
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;
  ~FrameBuffer() { release(); }

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }

 private:
  void release();
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// Writes all of `frame` to the pipe `fd`, by reference where the system
// allows it and by copy otherwise. The errno of the failure, if any.
std::optional<int> send_frame(int fd, const FrameBuffer& frame);

// Asks for a pipe buffer of 1 MiB (what an unprivileged process may ask): an
// 8 MB frame then crosses in a few pieces instead of 128. Best effort.
void widen_pipe(int fd);

}  // namespace tv::render
