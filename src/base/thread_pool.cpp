#include "base/thread_pool.h"

#include <algorithm>

#include "base/cpus.h"

namespace base {

ThreadPool::ThreadPool(unsigned threads) {
  threads = std::max(1u, threads);
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { worker(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lk(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void ThreadPool::post(std::function<void()> job) {
  {
    std::lock_guard lk(mu_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

void ThreadPool::worker() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lk(mu_);
      cv_.wait(lk, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping and drained
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

ThreadPool& blocking_pool() {
  // Blocking work is mostly waiting on children and the network, so the pool
  // is wider than the core count. Never destroyed: a job still blocked at exit
  // must not hold up the process.
  static ThreadPool* pool = new ThreadPool(std::max(8u, base::usable_cpus() * 2));
  return *pool;
}

}  // namespace base
