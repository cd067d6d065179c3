#pragma once
// A pool of threads for blocking work (child processes, file scans, backend
// calls). Jobs run in submission order as threads free up.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace base {

class ThreadPool {
 public:
  explicit ThreadPool(unsigned threads);
  ~ThreadPool();  // finishes queued jobs, then joins
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void post(std::function<void()> job);

  // Runs `f` on the pool; the future holds its value or its exception.
  template <class F>
  auto submit(F f) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    auto fut = task->get_future();
    post([task] { (*task)(); });
    return fut;
  }

  unsigned size() const { return static_cast<unsigned>(threads_.size()); }

 private:
  void worker();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The process-wide pool for blocking work (created on first use).
ThreadPool& blocking_pool();

// Calls `f(i)` for every `i` below `n`, on the calling thread and on every
// thread of `pool` at once, each taking the next index; returns once every
// call has ended, then rethrows the first exception any of them threw.
template <class F>
void parallel_for(ThreadPool& pool, std::size_t n, F f) {
  std::atomic<std::size_t> next = 0;
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < n;) f(i);
  };
  std::vector<std::future<void>> helpers;
  for (unsigned t = 0; t < pool.size(); ++t) helpers.push_back(pool.submit(work));
  std::exception_ptr failed;
  try {
    work();
  } catch (...) {
    failed = std::current_exception();
  }
  // The helpers use this frame: every one ends before anything is thrown.
  for (auto& h : helpers) {
    try {
      h.get();
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
  }
  if (failed) std::rethrow_exception(failed);
}

}  // namespace base
