#pragma once
// The date of a video as people and the AI fill write it: year-month-day.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tv {

// "2023-07-14" -> midnight UTC of that day in seconds since the epoch.
// Exactly three parts split at "-": a signed decimal year ("+" or "-"
// allowed), month 1..12 and day 1..31 as unsigned decimals ("+" allowed).
// The day is not checked against the month: "2023-02-30" is 2 March. Dates
// before 1970-01-01, and years too large for a day count in seconds, give
// nothing, as any malformed text does. The text is taken as given (no trim).
std::optional<std::uint64_t> parse_video_date(std::string_view text);

}  // namespace tv
