// Work off the loop that outlives the loop: a page test tearing down, or the
// window closing at quit, while a blocking job or a worker thread still runs.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "base/log.h"
#include "reactive/async/blocking.h"
#include "reactive/async/glib_loop.h"
#include "reactive/async/task.h"
#include "reactive/async/virtual_loop.h"

namespace tv::rx {
namespace {

// Collects diagnostic lines; a test waits for the line a worker writes.
class DiagLines {
 public:
  DiagLines() {
    previous_ = base::set_diag_sink([this](std::string_view line) {
      {
        std::lock_guard lk(mu_);
        lines_.emplace_back(line);
      }
      cv_.notify_all();
    });
  }
  ~DiagLines() { base::set_diag_sink(previous_); }

  bool wait_for(const std::string& part) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, std::chrono::seconds(30), [&] { return count_locked(part) > 0; });
  }
  int count(const std::string& part) {
    std::lock_guard lk(mu_);
    return count_locked(part);
  }

 private:
  int count_locked(const std::string& part) const {
    int n = 0;
    for (const auto& l : lines_) n += l.find(part) != std::string::npos;
    return n;
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
  base::DiagSink previous_;
};

const std::string kDropped = "a post arrived after its loop ended; dropped";

void drain_default_context() {
  for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

// Starts a task whose blocking job waits for `release`; returns once the job
// runs on the pool.
void start_held_job(TaskScope& scope, std::shared_future<void> release, bool& resumed,
                    const std::function<void()>& turn_loop) {
  auto started = std::make_shared<std::promise<void>>();
  auto started_f = started->get_future();
  scope.spawn([](std::shared_future<void> release, std::shared_ptr<std::promise<void>> started,
                 bool& resumed) -> Task<void> {
    auto job = run_blocking([release, started] {
      started->set_value();
      release.wait();
      return 1;
    });
    co_await job;
    resumed = true;
  }(release, started, resumed));
  turn_loop();
  ASSERT_EQ(started_f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

struct LoopKind {
  const char* name;
  std::function<std::unique_ptr<Executor>()> make;
  std::function<void(Executor&)> turn;
};

class JobOutlivesItsLoop : public ::testing::TestWithParam<LoopKind> {};

// The job answers after the loop is gone (the task's scope still alive, as a
// root not yet unmounted): its answer is dropped with one line, nothing aborts,
// and the task never resumes.
TEST_P(JobOutlivesItsLoop, AnswerIsDroppedWithOneLine) {
  DiagLines diag;
  std::promise<void> release;
  bool resumed = false;
  TaskScope scope;
  auto loop = GetParam().make();
  start_held_job(scope, release.get_future().share(), resumed, [&] { GetParam().turn(*loop); });
  loop.reset();
  release.set_value();
  ASSERT_TRUE(diag.wait_for(kDropped));
  EXPECT_EQ(diag.count(kDropped), 1);
  EXPECT_FALSE(resumed);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, JobOutlivesItsLoop,
    ::testing::Values(
        LoopKind{"Virtual", [] { return std::make_unique<VirtualLoop>(); },
                 [](Executor& l) { static_cast<VirtualLoop&>(l).run_ready(); }},
        LoopKind{"Glib", [] { return std::make_unique<GlibLoop>(); },
                 [](Executor&) { drain_default_context(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A job started on one loop that ends before the job does must not answer on
// the loop installed next: that would resume a task of the old world there
// and take one off the new loop's count of work in flight, so the new loop
// would settle before its own job answered.
TEST(LoopEnd, JobOfAnEndedLoopDoesNotAnswerOnTheNextOne) {
  DiagLines diag;
  std::promise<void> release;
  bool old_resumed = false;
  TaskScope old_scope;
  auto old_loop = std::make_unique<VirtualLoop>();
  start_held_job(old_scope, release.get_future().share(), old_resumed,
                 [&] { old_loop->run_ready(); });
  old_loop.reset();

  VirtualLoop loop;
  release.set_value();
  ASSERT_TRUE(diag.wait_for(kDropped));
  EXPECT_EQ(loop.settle(), 0);
  EXPECT_FALSE(old_resumed);

  TaskScope scope;
  int answer = 0;
  scope.spawn([](int& answer) -> Task<void> {
    auto job = run_blocking([] { return 42; });
    auto joined = co_await job;
    answer = joined.value();
  }(answer));
  loop.settle();
  EXPECT_EQ(answer, 42);
}

// Calls still queued on the GLib context when the loop ends are dropped with
// it: a later loop iterating the same context frees them unrun.
TEST(LoopEnd, CallsQueuedWhenTheGlibLoopEndsNeverRun) {
  DiagLines diag;
  auto owned = std::make_shared<int>(0);
  bool ran = false;
  {
    GlibLoop first;
    post([&ran, owned] { ran = true; });
  }
  EXPECT_EQ(diag.count("the loop ended with 1 calls still queued; dropped"), 1);
  GlibLoop next;
  drain_default_context();
  EXPECT_FALSE(ran);
  EXPECT_EQ(owned.use_count(), 1);
}

// A worker posting while no loop is installed at all.
TEST(LoopEnd, PostWithNoLoopIsDroppedWithOneLine) {
  DiagLines diag;
  auto owned = std::make_shared<int>(0);
  std::thread([owned] { post([owned] {}); }).join();
  EXPECT_EQ(diag.count(kDropped), 1);
  EXPECT_EQ(owned.use_count(), 1);
}

}  // namespace
}  // namespace tv::rx
