/*
 * Pairs the workspaces' total size with the free space of the disk holding the application-support
 * folder, and converts du output to bytes.
 */
#include "app/disk_usage.h"

#include <sys/statvfs.h>

#include <charconv>
#include <limits>
#include <string>

#include "app/workspaces.h"

namespace tv {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::uint64_t free_bytes(const fs::path& dir) {
  struct statvfs st {};
  if (statvfs(dir.c_str(), &st) != 0) return 0;
  // f_bavail counts blocks open to unprivileged users, in units of f_frsize.
  const std::uint64_t blocks = st.f_bavail;
  const std::uint64_t size = st.f_frsize;
  // Dividing first detects overflow before the multiplication could wrap.
  if (size != 0 && blocks > kMax / size) return kMax;
  return blocks * size;
}

}  // namespace

std::uint64_t du_output_bytes(std::string_view out) {
  std::size_t i = 0;
  while (i < out.size() && is_space(out[i])) ++i;
  std::size_t end = i;
  while (end < out.size() && !is_space(out[end])) ++end;
  std::string_view word = out.substr(i, end - i);
  // from_chars does not accept a leading plus.
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  if (word.empty()) return 0;
  std::uint64_t kib = 0;
  auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), kib);
  // Parsing must consume the whole word: "12K" stops at K and gives 0, while "12" gives 12288.
  if (ec != std::errc() || p != word.data() + word.size()) return 0;
  return kib > kMax / 1024 ? kMax : kib * 1024;
}

DiskUsage measure_disk_usage() {
  auto dir = app_support_dir();
  if (!dir.ok()) return {};
  return {workspaces_disk_usage().value_or(0), free_bytes(*dir)};
}

}  // namespace tv
