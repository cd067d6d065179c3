#include "serving/growing_pool.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace localbackend {
namespace {

// How long a worker waits for work before it ends.
constexpr auto kIdleEnd = std::chrono::seconds(30);

}  // namespace

GrowingPool::GrowingPool(std::size_t max_workers) : max_workers_(max_workers) {}

GrowingPool::~GrowingPool() { shutdown(); }

void GrowingPool::enqueue(std::function<void()> task) {
  std::lock_guard lock(mu_);
  tasks_.push_back(std::move(task));
  if (idle_ >= tasks_.size() || workers_ >= max_workers_) {
    wake_.notify_one();
    return;
  }
  ++workers_;
  try {
    std::thread([this] { work(); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had now: the task waits for a worker that is running.
    --workers_;
    wake_.notify_one();
  }
}

void GrowingPool::shutdown() {
  std::unique_lock lock(mu_);
  stopping_ = true;
  wake_.notify_all();
  ended_.wait(lock, [&] { return workers_ == 0; });
}

std::size_t GrowingPool::workers() const {
  std::lock_guard lock(mu_);
  return workers_;
}

void GrowingPool::work() {
  std::unique_lock lock(mu_);
  while (true) {
    ++idle_;
    const bool woken = wake_.wait_for(lock, kIdleEnd, [&] { return stopping_ || !tasks_.empty(); });
    --idle_;
    if (tasks_.empty() && (stopping_ || !woken)) break;
    if (tasks_.empty()) continue;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
  --workers_;
  ended_.notify_all();
}

}  // namespace localbackend
