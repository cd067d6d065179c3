#pragma once
// What identifies one version of a file without reading it: its size, its
// modification time to the nanosecond, and the inode it lives in. Writers
// here replace files by renaming a temporary into place, which always gives
// a new inode, so an equal stamp means the same bytes for every practical
// purpose and a parse of them can be reused.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace base {

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t mtime_sec = 0;
  std::int64_t mtime_nsec = 0;
  std::uint64_t inode = 0;
  std::uint64_t device = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of what is at `path` (links followed); nothing when there is
// nothing. A folder's stamp moves when an entry is added, removed or renamed.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);
// The same for `relative` under the open folder `dir_fd`: many files of one
// tree are examined without walking the tree's whole path for each.
std::optional<FileStamp> file_stamp_at(int dir_fd, const std::filesystem::path& relative);

}  // namespace base
