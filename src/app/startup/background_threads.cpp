#include "app/startup/background_threads.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace tv {

namespace {

std::once_flag g_sync_threads_once;
std::once_flag g_realtime_once;

void spawn_detached(const std::function<void()>& body) {
  if (!body) return;
  try {
    std::thread(body).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

}  // namespace

void start_background_threads(const StartupThreads& threads) {
  std::call_once(g_sync_threads_once, [&] {
    spawn_detached(threads.sync_worker);
    spawn_detached(threads.workspace_discovery);
    spawn_detached(threads.backfill_sync_rows);
    std::call_once(g_realtime_once, [&] { spawn_detached(threads.realtime_loop); });
  });
  spawn_detached(threads.media_backfill);
}

}  // namespace tv
