#pragma once
// A loop for tests: posts run when the test settles the loop, and timers fire
// only when the test advances the virtual clock. Blocking jobs still run on
// real threads; settle() waits for them to post back.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "base/clock.h"
#include "reactive/async/executor.h"

namespace tv::rx {

class VirtualLoop final : public Executor {
 public:
  // Installs itself as the process loop; the previous one comes back at the end.
  // With `clock`, advance() also moves that fake clock (code that reads
  // base::clock() then sees the same time).
  explicit VirtualLoop(base::FakeClock* clock = nullptr);
  ~VirtualLoop() override;
  VirtualLoop(const VirtualLoop&) = delete;
  VirtualLoop& operator=(const VirtualLoop&) = delete;

  void post(std::function<void()> fn) override;
  std::uint64_t post_after(std::int64_t ms, std::function<void()> fn) override;
  void cancel_timer(std::uint64_t id) override;
  std::int64_t now_ms() override;
  void begin_outside_work() override;
  void end_outside_work() override;

  // Runs posted work, and waits for blocking jobs in flight, until nothing
  // is left that can run without moving the clock. Returns the number of
  // closures run.
  int settle();
  // Runs what is posted now and what that posts, without waiting for
  // blocking jobs in flight.
  int run_ready();
  // Moves the clock forward by `ms`, firing due timers in time order and
  // settling after each.
  void advance(std::int64_t ms);
  // Timers not yet fired.
  std::size_t pending_timers() const;

 private:
  bool run_one_posted(bool wait_for_outside_work);

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> posted_;
  int outside_work_ = 0;

  struct Timer {
    std::uint64_t id;
    std::function<void()> fn;
  };
  // Due time and sequence -> timer; sequence keeps posting order for equal times.
  std::map<std::pair<std::int64_t, std::uint64_t>, Timer> timers_;
  std::uint64_t next_timer_ = 1;
  std::int64_t now_ = 0;
  base::FakeClock* clock_;
  Executor* previous_;
};

}  // namespace tv::rx
