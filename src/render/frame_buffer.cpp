#include "render/frame_buffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tv::render {

FrameBuffer FrameBuffer::allocate(std::size_t size) {
  FrameBuffer b;
  if (size == 0) return b;
  // Populated up front: one call instead of a page fault per page while the
  // frame is read in.
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (p == MAP_FAILED) return b;
  b.data_ = static_cast<std::uint8_t*>(p);
  b.size_ = size;
  return b;
}

FrameBuffer& FrameBuffer::operator=(FrameBuffer&& o) noexcept {
  if (this != &o) {
    release();
    data_ = o.data_;
    size_ = o.size_;
    o.data_ = nullptr;
    o.size_ = 0;
  }
  return *this;
}

void FrameBuffer::release() {
  if (data_) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

namespace {

std::optional<int> copy_out(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> send_frame(int fd, const FrameBuffer& frame) {
  const std::uint8_t* p = frame.data();
  std::size_t n = frame.size();
  while (n > 0) {
    iovec iov{const_cast<std::uint8_t*>(p), n};
    ssize_t w = ::vmsplice(fd, &iov, 1, 0);
    if (w < 0) {
      if (errno == EINTR) continue;
      // Not a pipe, or a system without it: copy instead.
      if (errno == EINVAL || errno == ENOSYS || errno == EBADF) return copy_out(fd, p, n);
      return errno;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return std::nullopt;
}

namespace {
// More spare buffers than this are returned to the system.
constexpr std::size_t kMaxSpare = 4;
}  // namespace

FramePool::FramePool(std::size_t frame_size, int fd) : frame_size_(frame_size) {
  const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
  // Unknown capacity: never recycle.
  safe_distance_ = capacity > 0 ? 2 * static_cast<std::uint64_t>(capacity) : UINT64_MAX;
}

FrameBuffer FramePool::take() {
  {
    std::lock_guard lk(mu_);
    if (!free_.empty()) {
      FrameBuffer b = std::move(free_.back());
      free_.pop_back();
      return b;
    }
  }
  return FrameBuffer::allocate(frame_size_);
}

void FramePool::retire(FrameBuffer frame, std::uint64_t sent) {
  std::lock_guard lk(mu_);
  retired_.push_back({std::move(frame), sent});
  // Tiny frames take long to become safe; those beyond the limit just go.
  if (retired_.size() > kMaxSpare) retired_.pop_front();
}

void FramePool::sent_up_to(std::uint64_t sent) {
  std::lock_guard lk(mu_);
  while (!retired_.empty() && sent - retired_.front().sent >= safe_distance_ &&
         safe_distance_ != UINT64_MAX) {
    if (free_.size() < kMaxSpare) free_.push_back(std::move(retired_.front().frame));
    retired_.pop_front();
  }
}

void widen_pipe(int fd) {
  (void)::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

}  // namespace tv::render
