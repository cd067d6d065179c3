#include "native_player/present/frame_buffers.h"

namespace tv::player {

std::vector<std::uint8_t> FrameBufferPool::take(std::size_t size) {
  std::vector<std::uint8_t> out;
  {
    std::lock_guard lk(mu_);
    ++taken_;
    if (free_.empty()) {
      ++made_;
    } else {
      out = std::move(free_.back());
      free_.pop_back();
    }
  }
  // Only a size change fills (the grown part); the usual case keeps the size.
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
  bytes_ = {};
}

}  // namespace tv::player
