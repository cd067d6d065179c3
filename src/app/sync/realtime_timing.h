#pragma once
// The intervals of the realtime connection and its change application, in
// one place so that tests can shorten them. Ages, heartbeats and pauses are
// measured on base::clock(); the read time-out is real time on the socket.

#include <chrono>
#include <cstdint>

namespace tv {

struct RealtimeTiming {
  // How long one read waits before the loop looks at its clocks again.
  std::chrono::milliseconds read_timeout{5000};
  std::chrono::milliseconds connect_timeout{15000};
  std::int64_t heartbeat_secs = 25;
  // A connection ends this long before its token expires.
  std::int64_t expiry_margin_secs = 120;
  // After a failed connection, or while nothing may connect.
  std::int64_t pause_ms = 15000;
  // Between two connection starts, even after an orderly end: a server that
  // closes every connection at once must not get a stream of token requests.
  std::int64_t min_start_interval_ms = 1000;
  // Between attempts of one change.
  std::int64_t retry_pause_ms = 2000;
  int attempts = 6;
};

RealtimeTiming realtime_timing();
void set_realtime_timing(const RealtimeTiming& timing);

}  // namespace tv
