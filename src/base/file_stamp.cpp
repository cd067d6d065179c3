/*
 * Turns a single stat call into a comparable stamp; both lookups share one conversion and report
 * any stat failure, not only a missing file, as nothing.
 */
#include "base/file_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace base {

namespace {

FileStamp stamp_of(const struct stat& st) {
  return FileStamp{static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
                   static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_dev)};
}

}  // namespace

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return stamp_of(st);
}

std::optional<FileStamp> file_stamp_at(int dir_fd, const std::filesystem::path& relative) {
  struct stat st {};
  // Flags of 0 follow links, as stat does; an absolute path makes the call ignore `dir_fd`.
  if (::fstatat(dir_fd, relative.c_str(), &st, 0) != 0) return std::nullopt;
  return stamp_of(st);
}

}  // namespace base
