#pragma once
// The two texts several preference tabs share: a byte count and how long ago
// a moment was.

#include <cstdint>
#include <string>

namespace tv {

// "{} B" below 1024, else one decimal place in KB, MB, GB or TB (steps of
// 1024, rounded, so 1048575 bytes read "1024.0 KB").
std::string format_storage_size(std::uint64_t bytes);

// How long before `now` (Unix seconds) the moment `t` was: "just now" below
// 30 s (and for the future), "{} s ago", "{} min ago", "{} h ago", "{} d ago"
// below a week, else t's UTC date "YYYY-MM-DD".
std::string format_relative_time(std::int64_t t, std::int64_t now);
// The same against the system clock.
std::string format_relative_time(std::int64_t t);

}  // namespace tv
