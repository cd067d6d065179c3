#include "base/work_priority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace base {

namespace {

// From the kernel's ioprio interface (glibc has no wrapper).
constexpr int kIoprioWhoProcess = 1;  // a thread id; 0: the calling thread
constexpr int kIoprioClassShift = 13;
constexpr int kIoprioClassBestEffort = 2;
constexpr int kIoprioClassIdle = 3;
constexpr int kIoprioLowestLevel = 7;

// Against other programs' busy threads at nice 0 a thread gets about
// 1024 / (1024 + others) of a core at nice 0 and 655 / (655 + others) at
// nice 2: a render beside two busy threads a core takes at most about 1.4
// times as long as at nice 0, while SCHED_BATCH keeps it from preempting the
// player's and the window's threads when they wake.
constexpr int kBackgroundNice = 2;
constexpr int kIdleNice = 19;

int ioprio_value(int io_class, int level) { return (io_class << kIoprioClassShift) | level; }

// The policies in the order they yield to others; a realtime one counts as
// the least yielding.
int yield_rank(int policy) {
  switch (policy) {
    case SCHED_IDLE: return 2;
    case SCHED_BATCH: return 1;
    case SCHED_OTHER: return 0;
    default: return -1;
  }
}

Status lower_nice(pid_t tid, int wanted) {
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (errno != 0) return Error::from_errno("read the nice value", errno);
  if (now >= wanted) return ok_status();
  if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), wanted) != 0)
    return Error::from_errno("set the nice value", errno);
  return ok_status();
}

Status lower_policy(pid_t tid, int wanted) {
  const int now = ::sched_getscheduler(tid);
  if (now < 0) return Error::from_errno("read the scheduling policy", errno);
  if (yield_rank(now & ~SCHED_RESET_ON_FORK) >= yield_rank(wanted)) return ok_status();
  sched_param none{};
  if (::sched_setscheduler(tid, wanted, &none) != 0) return Error::from_errno("set the scheduling policy", errno);
  return ok_status();
}

Status lower_io(pid_t tid, int io_class, int level) {
  const long now = ::syscall(SYS_ioprio_get, kIoprioWhoProcess, tid);
  if (now < 0) return Error::from_errno("read the I/O priority", errno);
  const int now_class = static_cast<int>(now >> kIoprioClassShift);
  const int now_level = static_cast<int>(now & ((1 << kIoprioClassShift) - 1));
  if (now_class == kIoprioClassIdle) return ok_status();
  if (io_class == kIoprioClassBestEffort && now_class == kIoprioClassBestEffort) level = std::max(level, now_level);
  if (::syscall(SYS_ioprio_set, kIoprioWhoProcess, tid, ioprio_value(io_class, level)) != 0)
    return Error::from_errno("set the I/O priority", errno);
  return ok_status();
}

}  // namespace

Status lower_this_thread(WorkPriority priority) {
  if (priority == WorkPriority::normal) return ok_status();
  const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
  const bool idle = priority == WorkPriority::idle;
  // The nice value first: it still orders the thread among the batch ones,
  // and what the system derives the I/O level from until it is set.
  if (auto st = lower_nice(self, idle ? kIdleNice : kBackgroundNice); !st) return st;
  if (auto st = lower_policy(self, idle ? SCHED_IDLE : SCHED_BATCH); !st) return st;
  return idle ? lower_io(self, kIoprioClassIdle, 0) : lower_io(self, kIoprioClassBestEffort, kIoprioLowestLevel);
}

Result<RunPriority> read_priority(pid_t tid) {
  RunPriority p;
  p.policy = ::sched_getscheduler(tid);
  if (p.policy < 0) return Error::from_errno("read the scheduling policy", errno);
  p.policy &= ~SCHED_RESET_ON_FORK;
  errno = 0;
  p.nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (errno != 0) return Error::from_errno("read the nice value", errno);
  const long io = ::syscall(SYS_ioprio_get, kIoprioWhoProcess, tid);
  if (io < 0) return Error::from_errno("read the I/O priority", errno);
  p.io_class = static_cast<int>(io >> kIoprioClassShift);
  p.io_level = static_cast<int>(io & ((1 << kIoprioClassShift) - 1));
  return p;
}

}  // namespace base
