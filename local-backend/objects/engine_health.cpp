/*
 * Turns the outcomes of single engine calls into one log line per outage and one per recovery,
 * from state that both methods change under one mutex.
 */
#include "objects/engine_health.h"

#include "base/clock.h"
#include "base/log.h"

namespace localbackend {

void EngineHealth::failed(std::string_view why) {
  std::lock_guard lock(mu_);
  if (!answered_once_) return;
  ++failed_calls_;
  // Later failures of the same outage are only counted, so the first start time stays.
  if (down_) return;
  down_ = true;
  down_since_ms_ = base::clock().mono_ms();
  base::diag("local-backend",
             "the S3 engine at TESSARVOLDE_S3_ENDPOINT ({}) stopped answering: {}; the calls that need it "
             "answer 503 until it is back",
             endpoint_, why);
}

void EngineHealth::answered() {
  std::lock_guard lock(mu_);
  answered_once_ = true;
  if (!down_) return;
  down_ = false;
  const std::int64_t away_ms = base::clock().mono_ms() - down_since_ms_;
  // Tenths are cut, not rounded: 12380 ms prints as 12.3 s.
  base::diag("local-backend", "the S3 engine at TESSARVOLDE_S3_ENDPOINT ({}) answers again, after {}.{} s and {} failed call(s)",
             endpoint_, away_ms / 1000, (away_ms % 1000) / 100, failed_calls_);
  failed_calls_ = 0;
}

}  // namespace localbackend
