#include "base/work_priority.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/process.h"

namespace base {
namespace {

constexpr int kBestEffort = 2;
constexpr int kIdleIo = 3;

pid_t this_tid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Lowering cannot be undone, so each case runs on a thread of its own.
template <class F>
void on_fresh_thread(F body) {
  std::thread(body).join();
}

RunPriority priority_of(pid_t tid) {
  auto p = read_priority(tid);
  EXPECT_TRUE(p.ok()) << p.error().chain();
  return p ? *p : RunPriority{};
}

// The nice value and the policy from a /proc/<pid>/stat text (fields 19 and
// 41, counted after the command name, which may hold spaces).
std::pair<int, int> nice_and_policy(const std::string& stat) {
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> fields;
  for (std::string f; rest >> f;) fields.push_back(f);
  // fields[0] is the state, field 3 of the whole line.
  return {std::stoi(fields.at(19 - 3)), std::stoi(fields.at(41 - 3))};
}

TEST(WorkPriority, LowersTheCallingThreadOnly) {
  struct Case {
    WorkPriority asked;
    int policy, nice, io_class, io_level;
  };
  for (const Case& c : {Case{WorkPriority::background, SCHED_BATCH, 2, kBestEffort, 7},
                        Case{WorkPriority::idle, SCHED_IDLE, 19, kIdleIo, 0}}) {
    const RunPriority before = priority_of(this_tid());
    on_fresh_thread([&] {
      ASSERT_TRUE(lower_this_thread(c.asked).ok());
      const RunPriority p = priority_of(this_tid());
      EXPECT_EQ(p.policy, c.policy);
      EXPECT_EQ(p.nice, c.nice);
      EXPECT_EQ(p.io_class, c.io_class);
      EXPECT_EQ(p.io_level, c.io_level);
      // A thread it starts (a pool's worker) carries the same.
      std::thread([&] {
        const RunPriority q = priority_of(this_tid());
        EXPECT_EQ(q.policy, c.policy);
        EXPECT_EQ(q.nice, c.nice);
        EXPECT_EQ(q.io_class, c.io_class);
      }).join();
    });
    const RunPriority after = priority_of(this_tid());
    EXPECT_EQ(after.policy, before.policy);
    EXPECT_EQ(after.nice, before.nice);
    EXPECT_EQ(after.io_class, before.io_class);
  }
}

TEST(WorkPriority, NeverRaisesWhatIsAlreadyLower) {
  on_fresh_thread([] {
    ASSERT_TRUE(lower_this_thread(WorkPriority::idle).ok());
    // Without a privilege going back up would fail; asking for less lowering
    // is no error and changes nothing.
    ASSERT_TRUE(lower_this_thread(WorkPriority::background).ok());
    ASSERT_TRUE(lower_this_thread(WorkPriority::normal).ok());
    const RunPriority p = priority_of(this_tid());
    EXPECT_EQ(p.policy, SCHED_IDLE);
    EXPECT_EQ(p.nice, 19);
    EXPECT_EQ(p.io_class, kIdleIo);
  });
}

TEST(WorkPriority, RunLoweredReturnsTheStepsResultAndLeavesTheCallerAsItWas) {
  const RunPriority before = priority_of(this_tid());
  const RunPriority inside = run_lowered(WorkPriority::background, [] { return priority_of(this_tid()); });
  EXPECT_EQ(inside.policy, SCHED_BATCH);
  EXPECT_EQ(inside.nice, 2);
  const RunPriority after = priority_of(this_tid());
  EXPECT_EQ(after.policy, before.policy);
  EXPECT_EQ(after.nice, before.nice);
}

TEST(WorkPriority, ChildAndWhatItStartsCarryIt_CallerUnchanged) {
  const RunPriority before = priority_of(this_tid());
  for (WorkPriority asked : {WorkPriority::background, WorkPriority::idle}) {
    const int policy = asked == WorkPriority::idle ? SCHED_IDLE : SCHED_BATCH;
    const int nice = asked == WorkPriority::idle ? 19 : 2;
    // The shell's own child (cat) reads its own line: a render helper's
    // ffmpeg is started the same way.
    RunOptions opts;
    opts.argv = {"/bin/sh", "-c", "cat /proc/self/stat; :"};
    opts.priority = asked;
    auto r = run(opts);
    ASSERT_TRUE(r.ok() && r->success()) << (r.ok() ? r->status_text() : r.error().chain());
    EXPECT_EQ(nice_and_policy(r->out), std::make_pair(nice, policy));

    // A long-lived child, read from outside while it runs.
    Subprocess::Options sub;
    sub.argv = {"sleep", "30"};
    sub.pipe_stdin = false;
    sub.pipe_stdout = false;
    sub.priority = asked;
    auto child = Subprocess::start(std::move(sub));
    ASSERT_TRUE(child.ok()) << child.error().chain();
    const RunPriority p = priority_of(child->pid());
    EXPECT_EQ(p.policy, policy);
    EXPECT_EQ(p.nice, nice);
    EXPECT_EQ(p.io_class, asked == WorkPriority::idle ? kIdleIo : kBestEffort);
    child->kill();
    child->wait();
  }
  const RunPriority after = priority_of(this_tid());
  EXPECT_EQ(after.policy, before.policy);
  EXPECT_EQ(after.nice, before.nice);
  EXPECT_EQ(after.io_class, before.io_class);
}

TEST(WorkPriority, NormalChildRunsAsItsCaller) {
  RunOptions opts;
  opts.argv = {"cat", "/proc/self/stat"};
  auto r = run(opts);
  ASSERT_TRUE(r.ok() && r->success());
  const RunPriority self = priority_of(this_tid());
  EXPECT_EQ(nice_and_policy(r->out), std::make_pair(self.nice, self.policy));
}

}  // namespace
}  // namespace base
