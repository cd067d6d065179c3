#pragma once
// The backend's log: every line on standard error begins with the time it
// was written, in UTC to the millisecond ("2026-03-02T09:14:07.250Z
// [local-backend] ..."), so that an admin can match a teammate's "I asked at
// ten past nine" to the lines of the run.

#include <cstdint>
#include <string>
#include <string_view>

namespace localbackend {

// The line as written: the time, a blank, the line.
std::string stamped_line(std::int64_t unix_ms, std::string_view line);

// Sends every following diagnostic line through stamped_line, at the
// process clock's time.
void stamp_log_lines();

}  // namespace localbackend
