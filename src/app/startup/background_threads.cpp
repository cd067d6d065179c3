#include "app/startup/background_threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/work_priority.h"

namespace tv {

namespace {

std::once_flag g_sync_threads_once;
std::once_flag g_realtime_once;
std::atomic<bool> g_sync_threads_started{false};

// The start-up threads walk the library and start media tools while the
// window is being made; at a lower priority they take only what the window
// leaves, and so do the children they start. The media backfill (covers,
// thumbnails) is waited on by nobody: it takes only idle time.
constexpr auto kSync = base::WorkPriority::background;
constexpr int kStartupNice = 10;

void spawn_detached(const std::function<void()>& body, base::WorkPriority priority) {
  if (!body) return;
  try {
    std::thread([body, priority] {
      (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kStartupNice);
      (void)base::lower_this_thread(priority);
      body();
    }).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

}  // namespace

void start_background_threads(const StartupThreads& threads) {
  std::call_once(g_sync_threads_once, [&] {
    spawn_detached(threads.sync_worker, kSync);
    spawn_detached(threads.workspace_discovery, kSync);
    spawn_detached(threads.backfill_sync_rows, kSync);
    std::call_once(g_realtime_once, [&] { spawn_detached(threads.realtime_loop, kSync); });
    g_sync_threads_started = true;
  });
  spawn_detached(threads.media_backfill, base::WorkPriority::idle);
}

bool sync_threads_started() { return g_sync_threads_started; }

}  // namespace tv
