/*
 * Counts the open write sections under one mutex, so that signing out can raise the flag, kill the
 * transfers and then wait for the count to reach zero.
 */
#include "app/sync/sign_out_stop.h"

#include <condition_variable>
#include <mutex>

#include "app/sync/sync_curl.h"

namespace tv {
namespace {

std::mutex sections_mu;
std::condition_variable sections_cv;
std::int64_t open_sections = 0;

}  // namespace

SyncWriteSection::SyncWriteSection() {
  std::lock_guard lock(sections_mu);
  ++open_sections;
}

SyncWriteSection::~SyncWriteSection() {
  {
    std::lock_guard lock(sections_mu);
    --open_sections;
  }
  sections_cv.notify_all();
}

bool stop_sync_for_sign_out(std::chrono::milliseconds bound) {
  {
    std::lock_guard lock(sections_mu);
    // Raised before the kill, so a holder whose transfer was killed finds allowed() false when it
    // goes on.
    SYNC_SIGNED_OUT.store(true);
  }
  kill_sync_curl_children();
  std::unique_lock lock(sections_mu);
  return sections_cv.wait_for(lock, bound, [] { return open_sections == 0; });
}

}  // namespace tv
