#pragma once
// How much room the application's data takes and how much the disk under it
// has left: the figures of the storage setting.

#include <cstdint>
#include <string_view>

namespace tv {

struct DiskUsage {
  // The workspaces' files (workspaces_disk_usage): the amount the sidebar
  // shows and the Workspaces tab's sizes add up to.
  std::uint64_t used = 0;
  std::uint64_t free = 0;  // bytes still available on its file system
  bool operator==(const DiskUsage&) const = default;
};

// Bytes from the output of `du -sk`: its first whitespace-separated word as
// kibibytes (a leading '+' allowed), times 1024, saturating. 0 when there is
// no word or it is not a plain decimal number.
std::uint64_t du_output_bytes(std::string_view out);

// Adds up the workspaces' files and asks the application-support folder's
// file system for the available space. Never fails: a part that cannot be
// measured counts 0. The first call blocks for a walk of every workspace,
// and a later one for the folders changed since: callers use the blocking
// pool.
DiskUsage measure_disk_usage();

}  // namespace tv
