#pragma once
// How much CPU and disk background work takes from what the user watches.
// On Linux the nice value, the scheduling policy and the I/O priority belong
// to a thread, and a thread or process inherits its creator's. So a worker
// thread lowers itself once at its start, and a child started from a lowered
// thread (or with a lowered RunOptions / Subprocess::Options) carries the
// setting into everything it starts. None of it needs a privilege, and none
// of it can be undone without one: a thread of a shared pool is never lowered.

#include <sys/types.h>

#include <optional>
#include <thread>
#include <type_traits>

#include "base/error.h"

namespace base {

enum class WorkPriority {
  normal,      // as the creator runs
  // Work the user waits for (renders, transcription, imports, transfers):
  // a small nice (2), SCHED_BATCH (it never preempts a thread that wakes to
  // show something), best-effort I/O at its lowest level.
  background,
  // Work nobody waits on (thumbnails, analysis resumed at start-up): runs
  // only on CPU and disk time nothing else wants (SCHED_IDLE, idle I/O).
  idle,
};

// Lowers the calling thread to `priority`, never raising any part of it: a
// thread that is already lower (an idle thread asked for background) keeps
// what it has. An error only when the system refused a change.
Status lower_this_thread(WorkPriority priority);

// What a thread (or a process's main thread) runs at, as the system reports
// it; for tests and diagnostics.
struct RunPriority {
  int policy = 0;    // SCHED_OTHER, SCHED_BATCH, SCHED_IDLE, ...
  int nice = 0;
  int io_class = 0;  // IOPRIO_CLASS_*: 0 none (follows nice), 1 real time, 2 best effort, 3 idle
  int io_level = 0;
};
Result<RunPriority> read_priority(pid_t tid);

// Runs `work` at `priority` on a short thread of its own and returns what it
// returns: for a step of a job that runs on a shared pool's thread, which
// must not be lowered for good. (A failure to lower leaves the step at the
// caller's priority.)
template <class F>
std::invoke_result_t<F> run_lowered(WorkPriority priority, F work) {
  std::optional<std::invoke_result_t<F>> out;
  std::thread([&] {
    (void)lower_this_thread(priority);
    out.emplace(work());
  }).join();
  return std::move(*out);
}

}  // namespace base
