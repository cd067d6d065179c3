// How many processors the program counts as its own.

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>
#include <vector>

#include "base/cpus.h"

namespace base {
namespace {

// A program confined to a few processors (a container's cpuset, taskset)
// counts those, not every one online: a thread narrowed to one or two of
// them sees one or two, and threads it did not narrow keep their own count.
TEST(UsableCpus, AreTheThreadsAffinityNotEveryProcessorOnline) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> mine;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &allowed)) mine.push_back(i);
  EXPECT_EQ(usable_cpus(), mine.size());

  for (unsigned narrowed : {1u, 2u}) {
    if (mine.size() < narrowed) continue;
    unsigned seen = 0;
    int set_result = -1;
    std::thread confined([&] {
      cpu_set_t few;
      CPU_ZERO(&few);
      for (unsigned k = 0; k < narrowed; ++k) CPU_SET(mine[k], &few);
      set_result = ::sched_setaffinity(0, sizeof few, &few);
      seen = usable_cpus();
    });
    confined.join();
    ASSERT_EQ(set_result, 0);
    EXPECT_EQ(seen, narrowed);
  }
  EXPECT_EQ(usable_cpus(), mine.size());
}

}  // namespace
}  // namespace base
