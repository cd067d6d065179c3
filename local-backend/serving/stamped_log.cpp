#include "serving/stamped_log.h"

#include <cstdio>

#include <fmt/format.h>

#include "base/clock.h"
#include "base/log.h"

namespace localbackend {

std::string stamped_line(std::int64_t unix_ms, std::string_view line) {
  const std::int64_t secs = unix_ms >= 0 ? unix_ms / 1000 : (unix_ms - 999) / 1000;
  std::string time = base::format_utc(secs);  // "...:SSZ"
  time.insert(time.size() - 1, fmt::format(".{:03}", unix_ms - secs * 1000));
  return fmt::format("{} {}", time, line);
}

void stamp_log_lines() {
  base::set_diag_sink([](std::string_view line) {
    // One write a line (the sink runs under the log's lock), so that lines
    // of different threads never mix.
    std::string out = stamped_line(base::clock().now_unix_ms(), line);
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
  });
}

}  // namespace localbackend
