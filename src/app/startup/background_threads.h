#pragma once
// The long-running threads started once before the window opens.

#include <functional>

namespace tv {

// The thread bodies, each run on a detached thread of its own. Start-up hands
// in the real ones; tests hand in recorders.
struct StartupThreads {
  std::function<void()> sync_worker;
  std::function<void()> workspace_discovery;
  std::function<void()> backfill_sync_rows;
  std::function<void()> realtime_loop;
  std::function<void()> media_backfill;
};

// The sync threads run at most once per process (two nested once-guards: the
// realtime loop is reached only from inside the first); the media backfill
// starts on every call. A thread that cannot be created ends the process with
// "failed to spawn thread".
void start_background_threads(const StartupThreads& threads);

// Whether this process's sync threads have been started (by the first call).
bool sync_threads_started();

}  // namespace tv
