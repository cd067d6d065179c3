#pragma once
// The workers that serve the backend's connections. Each connection holds a
// worker while it is open (HTTP keeps it waiting for the next request), so
// a fixed pool lets idle connections hold every worker and a new request
// wait until one times out. This pool starts a worker for a connection that
// finds none free, up to a bound, and lets workers idle for a while end.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include <httplib.h>

namespace localbackend {

class GrowingPool final : public httplib::TaskQueue {
 public:
  explicit GrowingPool(std::size_t max_workers);
  ~GrowingPool() override;

  void enqueue(std::function<void()> task) override;
  // Runs what is queued, then lets every worker end; waits for them.
  void shutdown() override;

  std::size_t workers() const;

 private:
  void work();

  const std::size_t max_workers_;
  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  std::deque<std::function<void()>> tasks_;
  std::size_t workers_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace localbackend
