#pragma once
// Pixel buffers of the overlay pass and how they reach the encoder.
//
// The writer sends every frame of the video to the encoder, repeating the
// last full frame for each duplicate: at 1080 × 1920 that is 8 MB per frame,
// about 15 GB for one minute. Rather than being copied into pipe pages, a
// full frame lives in pages of its own that are handed to the pipe by
// reference (vmsplice); a duplicate costs no copy at all on this side.
// That is safe only because a buffer is never written again once filled, and
// because its pages are returned with munmap: pages still queued in the pipe
// stay alive and unchanged until the encoder has read them.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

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

// Full frames for the readers, recycled from the writer once the encoder must
// have read them: fresh pages cost more to map and fill than the frame's
// whole trip through the pipes. A buffer comes back only after `fd`'s pipe
// has taken twice its capacity more bytes, so none of its pages can still be
// queued there (a pipe holds no more than its capacity in pages).
class FramePool {
 public:
  FramePool(std::size_t frame_size, int fd);
  // A recycled buffer, else a new one (empty when memory is short).
  FrameBuffer take();
  // `frame` was replaced after `sent` bytes had gone to the pipe in all.
  void retire(FrameBuffer frame, std::uint64_t sent);
  // Moves the buffers that are safe again to the free list.
  void sent_up_to(std::uint64_t sent);

 private:
  struct Retired {
    FrameBuffer frame;
    std::uint64_t sent;
  };
  std::mutex mu_;
  std::size_t frame_size_;
  std::uint64_t safe_distance_;
  std::deque<Retired> retired_;
  std::vector<FrameBuffer> free_;
};

// Writes all of `frame` to the pipe `fd`, by reference where the system
// allows it and by copy otherwise. The errno of the failure, if any.
std::optional<int> send_frame(int fd, const FrameBuffer& frame);

// Asks for a pipe buffer of 1 MiB (what an unprivileged process may ask): an
// 8 MB frame then crosses in a few pieces instead of 128. Best effort.
void widen_pipe(int fd);

}  // namespace tv::render
