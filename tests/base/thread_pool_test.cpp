#include "base/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace base {
namespace {

TEST(ThreadPool, SubmitReturnsTheValueOrTheException) {
  ThreadPool pool(2);
  auto value = pool.submit([] { return std::string("done"); });
  auto failure = pool.submit([]() -> int { throw std::runtime_error("boom"); });
  EXPECT_EQ(value.get(), "done");
  EXPECT_THROW(failure.get(), std::runtime_error);
  // A job that threw does not take its worker down.
  EXPECT_EQ(pool.submit([] { return 1; }).get(), 1);
}

TEST(ThreadPool, OneThreadRunsJobsInSubmissionOrder) {
  std::vector<int> order;
  {
    ThreadPool pool(1);
    for (int i = 0; i < 50; ++i) pool.post([&order, i] { order.push_back(i); });
  }  // the destructor finishes the queue before joining
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(ThreadPool, RunsBlockingJobsSideBySide) {
  // Each job waits for all the others to start: only a pool that really runs
  // `size()` jobs at once lets every one of them see the full count.
  constexpr unsigned kThreads = 4;
  ThreadPool pool(kThreads);
  EXPECT_EQ(pool.size(), kThreads);
  std::mutex mu;
  std::condition_variable cv;
  unsigned started = 0;
  std::vector<std::future<bool>> met;
  for (unsigned i = 0; i < kThreads; ++i) {
    met.push_back(pool.submit([&] {
      std::unique_lock lk(mu);
      ++started;
      cv.notify_all();
      return cv.wait_for(lk, std::chrono::seconds(10), [&] { return started == kThreads; });
    }));
  }
  for (auto& f : met) EXPECT_TRUE(f.get());
}

TEST(ThreadPool, ZeroThreadsStillRunsJobs) {
  ThreadPool pool(0);
  EXPECT_GE(pool.size(), 1u);
  EXPECT_EQ(pool.submit([] { return 5; }).get(), 5);
}

TEST(ParallelFor, CallsEachIndexOnceAndRethrowsOnlyAfterEveryCallEnded) {
  ThreadPool pool(3);
  std::vector<std::atomic<int>> calls(500);
  parallel_for(pool, calls.size(), [&](std::size_t i) { ++calls[i]; });
  for (const auto& c : calls) EXPECT_EQ(c.load(), 1);

  // A throw on one index: the others still run to their end before it
  // reaches the caller, since they use the caller's frame.
  std::atomic<int> ended = 0;
  EXPECT_THROW(parallel_for(pool, 200,
                            [&](std::size_t i) {
                              if (i == 7) throw std::runtime_error("index 7");
                              ++ended;
                            }),
               std::runtime_error);
  EXPECT_EQ(ended.load(), 199);
}

TEST(BlockingPool, IsOneSharedWidePool) {
  EXPECT_EQ(&blocking_pool(), &blocking_pool());
  EXPECT_GE(blocking_pool().size(), 8u);
  EXPECT_EQ(blocking_pool().submit([] { return 42; }).get(), 42);
}

}  // namespace
}  // namespace base
