/*
 * Counts reloads in a sliding window: with 3 per 60000 ms, reloads at 0, 1000 and 2000 block
 * another until 60000.
 */
#include "desktop/reload_limit.h"

namespace tv::desktop {

bool ReloadLimit::allow(std::int64_t now_ms) {
  while (!recent_.empty() && now_ms - recent_.front() >= within_ms_) recent_.pop_front();
  if (static_cast<int>(recent_.size()) >= most_) return false;
  recent_.push_back(now_ms);
  return true;
}

}  // namespace tv::desktop
