#include "ui/library/library_change_watch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "base/local_filesystem.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// Every change to a watched file, to an entry of a watched folder, and the
// file or folder itself going.
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                        IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

LibraryChangeWatch::LibraryChangeWatch(const fs::path& library, int library_fd) : library_(library) {
  struct stat st {};
  if (library_fd < 0 || ::fstat(library_fd, &st) != 0 || !base::local_filesystem(library_fd)) return;
  device_ = st.st_dev;
  inotify_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify_.valid()) return;
  library_wd_ = ::inotify_add_watch(inotify_.get(), library.c_str(), kEvents | IN_ONLYDIR);
  if (library_wd_ < 0) inotify_.reset();
}

LibraryChangeWatch::Changes LibraryChangeWatch::take() {
  std::lock_guard lk(mu_);
  if (!inotify_.valid()) return Changes{};
  Changes changes;
  changes.listing = changes.everything = false;
  alignas(inotify_event) std::array<char, 64 * 1024> buffer;
  for (;;) {
    const ssize_t n = ::read(inotify_.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0 && errno != EAGAIN) lost_ = true;
      break;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->mask & IN_Q_OVERFLOW) {
        lost_ = true;
        continue;
      }
      if (e->wd == library_wd_) {
        if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
          // The library folder itself went: nothing can be vouched for again.
          inotify_.reset();
          return Changes{};
        }
        changes.listing = true;
        if (e->len) changes.folders.insert(e->name);
        continue;
      }
      auto owner = folder_of_wd_.find(e->wd);
      if (owner == folder_of_wd_.end()) continue;  // a watch already forgotten
      changes.folders.insert(*owner->second);
      if (e->mask & IN_IGNORED) {
        auto& wds = wds_of_folder_[*owner->second];
        wds.erase(std::remove(wds.begin(), wds.end(), e->wd), wds.end());
        folder_of_wd_.erase(owner);
      }
    }
  }
  if (lost_) {
    lost_ = false;
    changes.listing = changes.everything = true;
  }
  return changes;
}

bool LibraryChangeWatch::watch(int library_fd, const std::string& folder, const std::vector<fs::path>& relative) {
  if (!inotify_.valid() || relative.empty()) return false;
  bool trusted = true;
  // The files themselves are watched, not only their folders: a write
  // through another hard link reports to the file and to that link's folder.
  // A file reached through a symbolic link is not vouched for at all.
  // A video's clips pass hundreds of paths at once: kept unique by a set.
  std::vector<fs::path> targets;
  std::unordered_set<std::string> added;
  auto add = [&](const fs::path& p) {
    if (added.insert(p.native()).second) targets.push_back(p);
  };
  for (const fs::path& p : relative) {
    struct stat st {};
    if (::fstatat(library_fd, p.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode) || st.st_dev != device_) trusted = false;
    else add(p);
  }
  // The folder of each file; one missing is heard of through its nearest
  // existing parent, where it will be created.
  add(relative.front());
  for (std::size_t i = 1; i < relative.size(); ++i) {
    fs::path dir = relative[i].parent_path();
    while (!dir.empty() && dir != relative.front()) {
      struct stat st {};
      if (::fstatat(library_fd, dir.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) break;
      dir = dir.parent_path();
    }
    add(dir.empty() ? relative.front() : dir);
  }
  std::lock_guard lk(mu_);
  for (const fs::path& target : targets) trusted = watch_path(folder, library_ / target) && trusted;
  return trusted;
}

bool LibraryChangeWatch::watch_path(const std::string& folder, const fs::path& absolute) {
  const int wd = ::inotify_add_watch(inotify_.get(), absolute.c_str(), kEvents | IN_DONT_FOLLOW);
  if (wd < 0) return false;
  auto& [name, wds] = *wds_of_folder_.try_emplace(folder).first;
  auto [owner, added] = folder_of_wd_.try_emplace(wd, &name);
  // The same file or folder reached from two video folders (a hard link, a
  // bind mount): its events cannot be told apart.
  if (*owner->second != folder) return false;
  if (added) wds.push_back(wd);
  return true;
}

void LibraryChangeWatch::forget(const std::string& folder) {
  std::lock_guard lk(mu_);
  auto found = wds_of_folder_.find(folder);
  if (found == wds_of_folder_.end()) return;
  for (int wd : found->second) {
    if (inotify_.valid()) ::inotify_rm_watch(inotify_.get(), wd);
    folder_of_wd_.erase(wd);
  }
  wds_of_folder_.erase(found);
}

}  // namespace tv
