#pragma once
// A recursive watch of one workspace folder: one inotify watch per folder,
// folders made later are watched as they appear, and an overflowed event
// queue counts as a change (something changed; the sweep finds what).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>

#include "base/error.h"
#include "base/unique_fd.h"

namespace tv {

class FolderWatcher {
 public:
  // Errors: "inotify" with the cause; a folder that cannot be watched is
  // skipped (its changes are found by the periodic sweep).
  static base::Result<std::unique_ptr<FolderWatcher>> start(const std::filesystem::path& root);

  // Waits at most `timeout` for events and drains them. True when any of
  // them concerns a file sync takes (hidden names, such as sync's own
  // temporaries, are not changes).
  bool wait_for_change(std::chrono::milliseconds timeout);

  // Event queue overflows seen so far.
  std::uint64_t overflows() const { return overflows_; }
  // Folders watched now.
  std::size_t watched_folders() const { return folders_.size(); }

 private:
  explicit FolderWatcher(base::UniqueFd fd) : fd_(std::move(fd)) {}
  void watch_tree(const std::filesystem::path& folder);
  bool drain();

  base::UniqueFd fd_;
  std::map<int, std::filesystem::path> folders_;  // watch descriptor -> folder
  std::uint64_t overflows_ = 0;
};

}  // namespace tv
