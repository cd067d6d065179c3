/*
 * Runs posted closures and timers by hand on a counter of virtual milliseconds. The queue, timers,
 * time and outside-work count share mu_, but closures run with it released, so they can post or
 * add timers themselves. advance steps from one due timer to the next, settling after each.
 */
#include "reactive/async/virtual_loop.h"

namespace tv::rx {

VirtualLoop::VirtualLoop(base::FakeClock* clock) : clock_(clock) {
  previous_ = has_executor() ? &executor() : nullptr;
  set_executor(this);
}

VirtualLoop::~VirtualLoop() {
  // Closures may own coroutine frames or handles; drop them while the loop is
  // still installed, since destroying a frame can post again.
  for (int round = 0; round < 4; ++round) {
    // Both containers are destroyed at the end of the round, after the lock is released, so a
    // closure whose destructor posts can take mu_; the next round collects what it added.
    std::deque<std::function<void()>> posted;
    std::map<std::pair<std::int64_t, std::uint64_t>, Timer> timers;
    {
      std::lock_guard lk(mu_);
      posted.swap(posted_);
      timers.swap(timers_);
    }
    if (posted.empty() && timers.empty()) break;
  }
  close_link();
  set_executor(previous_);
}

void VirtualLoop::post(std::function<void()> fn) {
  {
    std::lock_guard lk(mu_);
    posted_.push_back(std::move(fn));
  }
  cv_.notify_all();
}

std::uint64_t VirtualLoop::post_after(std::int64_t ms, std::function<void()> fn) {
  std::lock_guard lk(mu_);
  std::uint64_t id = next_timer_++;
  // With now_ at 100, a 50 ms timer with id 3 gets the key (150, 3) and fires before (150, 4). A
  // negative delay counts as 0.
  timers_.emplace(std::make_pair(now_ + (ms < 0 ? 0 : ms), id), Timer{id, std::move(fn)});
  return id;
}

void VirtualLoop::cancel_timer(std::uint64_t id) {
  std::lock_guard lk(mu_);
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second.id == id) {
      timers_.erase(it);
      return;
    }
  }
}

std::int64_t VirtualLoop::now_ms() {
  std::lock_guard lk(mu_);
  return now_;
}

void VirtualLoop::begin_outside_work() {
  std::lock_guard lk(mu_);
  ++outside_work_;
}

// A job has to post its result before calling this: at count zero with an empty queue, a waiting
// settle() returns.
void VirtualLoop::end_outside_work() {
  {
    std::lock_guard lk(mu_);
    --outside_work_;
  }
  cv_.notify_all();
}

bool VirtualLoop::run_one_posted(bool wait_for_outside_work) {
  std::function<void()> fn;
  {
    std::unique_lock lk(mu_);
    for (;;) {
      if (!posted_.empty()) break;
      if (outside_work_ == 0 || !wait_for_outside_work) return false;
      cv_.wait(lk);
    }
    fn = std::move(posted_.front());
    posted_.pop_front();
  }
  fn();
  return true;
}

int VirtualLoop::settle() {
  int ran = 0;
  while (run_one_posted(true)) ++ran;
  return ran;
}

int VirtualLoop::run_ready() {
  int ran = 0;
  while (run_one_posted(false)) ++ran;
  return ran;
}

void VirtualLoop::advance(std::int64_t ms) {
  settle();
  std::int64_t target;
  {
    std::lock_guard lk(mu_);
    target = now_ + ms;
  }
  // The target stays fixed while timers add others. Advancing 100 from 0 with a timer at 30 that
  // re-arms itself for 50 fires at 30 and 80; the next, due at 130, stays queued and now_ ends at
  // 100.
  for (;;) {
    Timer t;
    std::int64_t due;
    {
      std::lock_guard lk(mu_);
      auto it = timers_.begin();
      if (it == timers_.end() || it->first.first > target) break;
      due = it->first.first;
      t = std::move(it->second);
      timers_.erase(it);
      if (clock_ && due > now_) clock_->advance_ms(due - now_);
      now_ = due;
    }
    t.fn();
    settle();
  }
  {
    std::lock_guard lk(mu_);
    if (clock_ && target > now_) clock_->advance_ms(target - now_);
    now_ = target;
  }
  settle();
}

std::size_t VirtualLoop::pending_timers() const {
  std::lock_guard lk(mu_);
  return timers_.size();
}

}  // namespace tv::rx
