#include "native_player/present/frame_buffers.h"

namespace tv::player {

std::vector<std::uint8_t> FrameBufferPool::take(std::size_t size) {
  std::vector<std::uint8_t> out;
  bool renew = false;
  {
    std::lock_guard lk(mu_);
    ++taken_;
    if (!free_.empty()) {
      out = std::move(free_.back());
      free_.pop_back();
    }
    // A buffer too small is made anew, and so is one left from larger
    // pictures (the full frames before the view said its size), which would
    // otherwise keep their memory for good.
    renew = out.capacity() < size || out.capacity() > size + size / 2;
    if (renew) ++made_;
  }
  if (renew) out = std::vector<std::uint8_t>();
  // Only a new buffer or a size change fills; the usual case keeps the size.
  out.resize(size);
  return out;
}

void FrameBufferPool::give_back(std::vector<std::uint8_t> bytes) {
  if (bytes.capacity() == 0) return;
  std::lock_guard lk(mu_);
  if (free_.size() < kKept) free_.push_back(std::move(bytes));
}

std::uint64_t FrameBufferPool::taken() const {
  std::lock_guard lk(mu_);
  return taken_;
}

std::uint64_t FrameBufferPool::made() const {
  std::lock_guard lk(mu_);
  return made_;
}

void FrameBytes::release() {
  if (pool_) pool_->give_back(std::move(bytes_));
  pool_.reset();
  bytes_ = std::vector<std::uint8_t>();
}

}  // namespace tv::player
