#include "app/startup/pre_launch.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/startup/render_cache.h"
#include "app/workspaces.h"
#include "support/testsupport.h"

namespace tv {
namespace {

bool wait_for(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// One process: the guarded threads start on the first call only, the media
// backfill on every call. Another test of this process may have made the
// first call already; then none of these starts runs them.
TEST(PreLaunchTest, SecondStartStartsOnlyTheBackfill) {
  const int guarded = sync_threads_started() ? 0 : 4;
  std::atomic<int> sync{0}, discovery{0}, rows{0}, realtime{0}, backfill{0};
  StartupThreads threads{[&] { ++sync; }, [&] { ++discovery; }, [&] { ++rows; },
                         [&] { ++realtime; }, [&] { ++backfill; }};
  start_background_threads(threads);
  EXPECT_TRUE(sync_threads_started());
  ASSERT_TRUE(wait_for([&] { return sync + discovery + rows + realtime + backfill == guarded + 1; }));
  start_background_threads(threads);
  ASSERT_TRUE(wait_for([&] { return backfill == 2; }));
  EXPECT_EQ(sync + discovery + rows + realtime, guarded);
}

// The backfill must not compete with the window for the processor: it runs
// on idle time only; the sync threads below the window but not starved.
TEST(PreLaunchTest, BackgroundThreadsRunAtALowerPriority) {
  const int main_nice = ::getpriority(PRIO_PROCESS, 0);
  const int main_policy = ::sched_getscheduler(0);
  std::atomic<int> nice{-100}, backfill_policy{-100}, sync_policy{-100};
  StartupThreads threads;
  threads.media_backfill = [&] {
    errno = 0;
    backfill_policy = ::sched_getscheduler(0);
    nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
  };
  threads.sync_worker = [&] { sync_policy = ::sched_getscheduler(0); };
  // The sync threads start once a process: another test may have started them.
  const bool syncs = !sync_threads_started();
  start_background_threads(threads);
  ASSERT_TRUE(wait_for([&] { return nice != -100 && (!syncs || sync_policy != -100); }));
  EXPECT_GE(nice, 10);
  EXPECT_EQ(backfill_policy, SCHED_IDLE);
  if (syncs) {
    EXPECT_EQ(sync_policy, SCHED_BATCH);
  }
  EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), main_nice) << "the main thread keeps its priority";
  EXPECT_EQ(::sched_getscheduler(0), main_policy);
}

// The threads walk the library and start media tools: their start is handed
// to the first screen's gate, and nothing starts until it runs.
TEST(PreLaunchTest, ThreadsStartOnlyOnceTheFirstScreenIsDrawn) {
  testsupport::TempHome home;
  std::atomic<int> backfill{0};
  std::vector<std::function<void()>> held;
  PreLaunch steps;
  steps.threads.media_backfill = [&] { ++backfill; };
  steps.after_first_paint = [&](std::function<void()> start) { held.push_back(std::move(start)); };
  run_pre_launch(steps);
  ASSERT_EQ(held.size(), 1u);
  held.front()();
  ASSERT_TRUE(wait_for([&] { return backfill == 1; }));
}

// The passes read every video's records: they run beside the window's
// creation, and the threads (which walk the library too) start after them.
TEST(PreLaunchTest, PassesRunBesideTheWindowAndTheThreadsStartAfterThem) {
  testsupport::TempHome home;
  std::atomic<bool> release{false}, passes_done{false}, backfill_saw_passes{false};
  std::atomic<int> backfill{0};
  std::vector<std::function<void()>> held;
  PreLaunch steps;
  steps.library_passes = [&] {
    (void)wait_for([&] { return release.load(); });
    passes_done = true;
  };
  steps.threads.media_backfill = [&] {
    backfill_saw_passes = passes_done.load();
    ++backfill;
  };
  steps.after_first_paint = [&](std::function<void()> start) { held.push_back(std::move(start)); };
  run_pre_launch(steps);
  EXPECT_FALSE(passes_done) << "the window waited for the passes";
  ASSERT_EQ(held.size(), 1u);
  std::thread first_paint(held.front());
  release = true;
  first_paint.join();
  ASSERT_TRUE(wait_for([&] { return backfill == 1; }));
  EXPECT_TRUE(backfill_saw_passes);
  (void)wait_for_library_passes();
  EXPECT_TRUE(passes_done);
}

TEST(PreLaunchTest, StepsRunInOrderAndSignedOutSkipsNothingButThePasses) {
  testsupport::TempHome home;
  const fs::path cache = home.path() / "Library/Application Support/Tessarvolde/render-cache";
  testsupport::write_text(cache / "part.mp4", "x");
  bool workspace_made_before_passes = false;
  PreLaunch steps;
  steps.library_passes = [&] {
    workspace_made_before_passes = fs::exists(home.path() / "Library/Application Support/Tessarvolde/workspaces");
  };
  auto times = run_pre_launch(steps);
  (void)wait_for_library_passes();
  std::vector<std::string> names;
  for (const auto& t : times) names.push_back(t.step);
  EXPECT_EQ(names, (std::vector<std::string>{"env", "backend settings", "workspace layout", "library passes",
                                             "render cache", "threads"}));
  EXPECT_TRUE(workspace_made_before_passes);
  EXPECT_FALSE(fs::exists(cache));
}

TEST(PreLaunchTest, WithoutHomeOnlyTheTemporaryRenderCacheGoes) {
  testsupport::TempDir tmp;
  const char* old_home = std::getenv("HOME");
  const std::string saved_home = old_home ? old_home : "";
  const char* old_tmp = std::getenv("TMPDIR");
  const std::string saved_tmp = old_tmp ? old_tmp : "";
  ::unsetenv("HOME");
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  testsupport::write_text(tmp.path() / "render-cache" / "seg.mp4", "x");
  EXPECT_EQ(render_cache_dir(), tmp.path() / "render-cache");
  bool passes_ran = false;
  PreLaunch steps;
  steps.library_passes = [&] { passes_ran = true; };
  (void)run_pre_launch(steps);
  (void)wait_for_library_passes();
  EXPECT_TRUE(passes_ran);  // they skip themselves without a workspace
  EXPECT_FALSE(fs::exists(tmp.path() / "render-cache"));
  EXPECT_FALSE(app_support_dir().ok());
  if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
  if (old_tmp) ::setenv("TMPDIR", saved_tmp.c_str(), 1); else ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace tv
