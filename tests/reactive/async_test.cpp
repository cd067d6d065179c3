/*
 * Runs coroutine tasks on a virtual loop and checks when they resume, on which thread, and what
 * becomes of them when their scope ends. A test creates the loop first, spawns tasks into a scope
 * and then drives them from its own thread: settle runs what is ready and waits for blocking jobs,
 * while sleeps end as advance moves the virtual time. Tasks report through references to the
 * test's locals, so those must stay alive while a task can still run.
 */
#include <atomic>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "base/error.h"
#include "reactive/async/blocking.h"
#include "reactive/async/channel.h"
#include "reactive/async/first_paint.h"
#include "reactive/async/sleep.h"
#include "reactive/async/task.h"
#include "reactive/async/virtual_loop.h"

namespace tv::rx {
namespace {

Task<int> add_later(int a, int b) {
  co_await sleep_ms(10);
  co_return a + b;
}

TEST(Tasks, AwaitNestedTasksAndSleepOnTheVirtualClock) {
  base::FakeClock clock;
  VirtualLoop loop(&clock);
  TaskScope scope;
  std::vector<int> seen;
  // The lambda takes what it needs as parameters instead of captures. Parameters are kept in the
  // coroutine frame, whereas captures would live in the temporary lambda, which is gone after this
  // statement while the task is still suspended.
  scope.spawn([](std::vector<int>& out) -> Task<void> {
    out.push_back(co_await add_later(1, 2));
    co_await sleep_ms(24LL * 3600 * 1000);
    out.push_back(99);
  }(seen));
  loop.settle();
  EXPECT_TRUE(seen.empty());
  loop.advance(10);
  EXPECT_EQ(seen, std::vector<int>{3});
  const auto before = clock.now_unix_ms();
  // The second sleep began when the first ended, at 10 ms, so one millisecond short of a day must
  // leave only the 3; the next advance(1) lands exactly on the deadline and adds 99.
  loop.advance(24LL * 3600 * 1000 - 1);
  EXPECT_EQ(seen.size(), 1u);
  loop.advance(1);
  EXPECT_EQ(seen, (std::vector<int>{3, 99}));
  EXPECT_EQ(clock.now_unix_ms() - before, 24LL * 3600 * 1000);
  EXPECT_EQ(scope.live_tasks(), 0u);
}

// Tasks that wait for the first screen resume once the gate opens, in the
// order they came; one whose scope ended meanwhile stays gone; with the gate
// open a task goes straight on.
TEST(Tasks, FirstPaintHoldsTasksUntilTheGateOpens) {
  VirtualLoop loop;
  TaskScope scope;
  TaskScope gone;
  std::vector<int> seen;
  auto waiter = [](std::vector<int>& out, int n) -> Task<void> {
    co_await first_paint();
    out.push_back(n);
  };
  // Held before the tasks first run, since an open gate would let them straight through. Task 2 is
  // cancelled while parked, so opening the gate yields 1 and 3.
  base::first_paint_gate().hold();
  scope.spawn(waiter(seen, 1));
  gone.spawn(waiter(seen, 2));
  scope.spawn(waiter(seen, 3));
  loop.settle();
  EXPECT_TRUE(seen.empty());
  gone.cancel_all();
  base::first_paint_gate().open();
  loop.settle();
  EXPECT_EQ(seen, (std::vector<int>{1, 3}));
  scope.spawn(waiter(seen, 4));
  loop.settle();
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 4}));
}

// Awaiting a job that itself returns a Result gives two layers: the outer one says whether the job
// ran to its end, the inner one is the job's own answer. "boom" therefore arrives as an outer
// success holding an inner error.
TEST(Tasks, BlockingJobKeepsItsOwnErrorApartFromAJoinFailure) {
  VirtualLoop loop;
  TaskScope scope;
  std::string log;
  scope.spawn([](std::string& log) -> Task<void> {
    auto ok = co_await run_blocking([] { return base::Result<int>(7); });
    log += ok.ok() && ok.value().ok() ? "value " + std::to_string(*ok.value()) + ";" : "?;";

    auto failed = co_await run_blocking([] { return base::Result<int>(base::Error("boom")); });
    log += failed.ok() && !failed.value().ok()
               ? "job error " + failed.value().error().message() + ";"
               : "?;";

    // This job returns a plain int, so there is no inner layer; the exception is caught off the
    // loop and comes back as the outer error, its text prefixed with "job panicked: ".
    auto panicked = co_await run_blocking([]() -> int { throw std::runtime_error("bad"); });
    log += !panicked.ok() ? panicked.error().message + ";" : "?;";

    auto nothing = co_await run_blocking([] {});
    log += nothing.ok() ? "void" : "?";
  }(log));
  loop.settle();
  EXPECT_EQ(log, "value 7;job error boom;job panicked: bad;void");
}

Task<std::string> greet(std::string name) {
  // Captures that own memory, made in a statement of their own (see blocking.h).
  auto job = run_blocking(
      [name, owned = std::make_shared<std::string>("hello ")] { return *owned + name; });
  auto joined = co_await job;
  co_return joined.ok() ? joined.value() : "?";
}

// The job's lambda owns a shared_ptr and a string, so destroying its captures twice would corrupt
// memory. A hundred characters force the name onto the heap, while "short" typically fits inside
// the string object, so both layouts pass through the job.
TEST(Tasks, CapturesOfABlockingJobAreDestroyedOnce) {
  VirtualLoop loop;
  TaskScope scope;
  std::string out;
  scope.spawn([](std::string& out) -> Task<void> {
    out = co_await greet(std::string(100, 'x'));
    out += "/" + co_await greet("short");
  }(out));
  loop.settle();
  EXPECT_EQ(out, "hello " + std::string(100, 'x') + "/hello short");
}

TEST(Tasks, BlockingJobRunsOffTheLoopThread) {
  VirtualLoop loop;
  TaskScope scope;
  std::thread::id job_thread, resumed_thread;
  // The job records its worker's id and the code after the await records its own, which must be
  // the test's thread because settle runs the loop there.
  scope.spawn([](std::thread::id& job, std::thread::id& resumed) -> Task<void> {
    co_await run_blocking([&job] { job = std::this_thread::get_id(); });
    resumed = std::this_thread::get_id();
  }(job_thread, resumed_thread));
  loop.settle();
  EXPECT_NE(job_thread, std::this_thread::get_id());
  EXPECT_EQ(resumed_thread, std::this_thread::get_id());
}

// Each Guard lives in a coroutine frame and counts that frame's destruction, so the test can tell
// a task that was destroyed from one that is merely still waiting. The counters and the release
// flag are declared outside the inner block because they are used after the scope has gone.
TEST(Tasks, EndingTheScopeCancelsAtTheNextSuspension) {
  VirtualLoop loop;
  int after_sleep = 0, after_job = 0, destroyed = 0;
  struct Guard {
    int* n;
    ~Guard() { ++*n; }
  };
  std::atomic<bool> release{false};
  {
    TaskScope scope;
    scope.spawn([](int& after, int& destroyed) -> Task<void> {
      Guard g{&destroyed};
      co_await sleep_ms(400);
      ++after;
    }(after_sleep, destroyed));
    scope.spawn([](int& after, int& destroyed, std::atomic<bool>& release) -> Task<void> {
      Guard g{&destroyed};
      co_await run_blocking([&release] {
        while (!release) std::this_thread::yield();
      });
      ++after;
    }(after_job, destroyed, release));
    // Park both tasks (one on the timer, one on the job) without waiting
    // for the job.
    loop.run_ready();
  }
  // Both frames are gone as soon as the scope closes, even though the blocking job is still
  // spinning on release.
  EXPECT_EQ(destroyed, 2);
  // Set before settle, which waits for running jobs and would otherwise hang on this one. The
  // job's late completion and the advance past 400 ms must then resume nothing.
  release = true;
  loop.settle();
  loop.advance(1000);
  EXPECT_EQ(after_sleep, 0);
  EXPECT_EQ(after_job, 0);
}

TEST(Tasks, ChannelDeliversValuesFromOtherThreadsInOrderAndEndsWhenClosed) {
  VirtualLoop loop;
  TaskScope scope;
  Channel<int> ch;
  std::vector<int> got;
  bool ended = false;
  scope.spawn([](Channel<int> ch, std::vector<int>& got, bool& ended) -> Task<void> {
    while (auto v = co_await ch.recv()) got.push_back(*v);
    ended = true;
  }(ch, got, ended));
  loop.settle();
  std::thread producer([ch] {
    for (int i = 0; i < 100; ++i) ch.send(i);
    ch.close();
  });
  // Joining before the loop runs again means all 100 values and the close are already queued, so
  // this also checks that closing does not drop values sent earlier. The copies of ch held by the
  // task and the thread refer to the same channel.
  producer.join();
  loop.settle();
  ASSERT_EQ(got.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(got[i], i);
  EXPECT_TRUE(ended);
  EXPECT_FALSE(ch.send(5));
}

TEST(Tasks, ACancelledReceiverLeavesTheValueForTheNextOne) {
  VirtualLoop loop;
  Channel<std::string> ch;
  std::vector<std::string> got;
  {
    TaskScope doomed;
    doomed.spawn([](Channel<std::string> ch, std::vector<std::string>& got) -> Task<void> {
      auto v = co_await ch.recv();
      got.push_back("doomed:" + v.value_or(""));
    }(ch, got));
    loop.settle();
    ch.send("first");  // wakes the doomed receiver, which is cancelled before it runs
  }
  // The second receiver starts only after the first scope has ended. Had the wake-up already
  // handed the value to the cancelled task, "first" would be lost and this one would wait forever.
  TaskScope scope;
  scope.spawn([](Channel<std::string> ch, std::vector<std::string>& got) -> Task<void> {
    auto v = co_await ch.recv();
    got.push_back("live:" + v.value_or(""));
  }(ch, got));
  loop.settle();
  EXPECT_EQ(got, std::vector<std::string>{"live:first"});
}

TEST(Tasks, PostFromAnyThreadRunsOnTheLoop) {
  VirtualLoop loop;
  std::thread::id ran_on;
  std::atomic<bool> posted{false};
  // Announced before the thread starts, so that settle knows to wait for it. The thread ends the
  // outside work only after posting; the other way round, settle could return before the callback
  // was queued.
  loop.begin_outside_work();
  std::thread t([&] {
    loop.post([&] { ran_on = std::this_thread::get_id(); });
    posted = true;
    loop.end_outside_work();
  });
  loop.settle();
  t.join();
  EXPECT_TRUE(posted);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(Tasks, AnExceptionEndsOnlyItsTaskWithADiagnostic) {
  VirtualLoop loop;
  TaskScope scope;
  bool other_ran = false;
  scope.spawn([]() -> Task<void> {
    co_await sleep_ms(1);
    throw std::runtime_error("oops");
  }());
  scope.spawn([](bool& ran) -> Task<void> {
    co_await sleep_ms(2);
    ran = true;
  }(other_ran));
  // Moves past both deadlines: the first task throws at 1 ms and the second must still resume at 2
  // ms. The zero count below shows that the failed task was removed as well.
  loop.advance(5);
  EXPECT_TRUE(other_ran);
  EXPECT_EQ(scope.live_tasks(), 0u);
}

}  // namespace
}  // namespace tv::rx
