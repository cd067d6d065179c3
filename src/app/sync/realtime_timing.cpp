/*
 * Keeps the one shared timing record under a mutex; readers get a copy, which later changes do not
 * touch.
 */
#include "app/sync/realtime_timing.h"

#include <mutex>

namespace tv {

namespace {
std::mutex timing_mu;
RealtimeTiming current_timing;
}  // namespace

RealtimeTiming realtime_timing() {
  std::lock_guard lock(timing_mu);
  return current_timing;
}

void set_realtime_timing(const RealtimeTiming& timing) {
  std::lock_guard lock(timing_mu);
  current_timing = timing;
}

}  // namespace tv
