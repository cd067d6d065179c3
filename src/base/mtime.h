#pragma once
// A file's modification time since 1970, read from its metadata in the unit
// the caller compares. A time before 1970 reads as 0: nothing here goes
// negative, and no file of ours is that old.

#include <sys/stat.h>

#include <cstdint>

namespace base {

std::uint64_t mtime_ns(const struct stat& st);
// Whole milliseconds (the nanoseconds truncated).
std::int64_t mtime_ms(const struct stat& st);
std::int64_t mtime_whole_secs(const struct stat& st);

}  // namespace base
