#pragma once
// Offsets east of UTC in force at a given instant. A place's offset changes
// over the year (summer time) and over the years (law changes), so a clock
// that shows another place's time asks for the offset of that very instant
// instead of keeping one number.

#include <cstdint>
#include <optional>
#include <string_view>

namespace base {

// The offset in seconds of the time-zone database's zone `zone_id` (such as
// "Europe/Paris") at `unix_secs`; nothing for a zone the database lacks.
std::optional<std::int32_t> zone_offset_secs(std::string_view zone_id, std::int64_t unix_secs);

// The machine's local offset at `unix_secs`, as the C library's local-time
// conversion reports it (TZ as set when the process looked last); 0 when that
// conversion fails.
std::int32_t local_offset_secs(std::int64_t unix_secs);

}  // namespace base
