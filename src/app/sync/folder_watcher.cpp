/*
 * Reduces inotify events for a folder tree to one answer: whether something changed.
 * wait_for_change polls the descriptor and drain empties the queue, keeping folders_ in step as
 * folders appear and vanish. A new folder's path is built from its parent's entry in that map.
 */
#include "app/sync/folder_watcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/tree_walk.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE |
                                        IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                        IN_ONLYDIR | IN_DONT_FOLLOW;

bool is_hidden(std::string_view name) {
  return !name.empty() && name.front() == '.';
}

}  // namespace

base::Result<std::unique_ptr<FolderWatcher>> FolderWatcher::start(const fs::path& root) {
  base::UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd.valid()) return base::Error::from_errno("inotify", errno);
  std::unique_ptr<FolderWatcher> watcher(new FolderWatcher(std::move(fd)));
  watcher->watch_tree(root);
  return watcher;
}

void FolderWatcher::watch_tree(const fs::path& folder) {
  const int wd = ::inotify_add_watch(fd_.get(), folder.c_str(), kFolderEvents);
  if (wd < 0) return;
  // inotify returns the existing descriptor for a folder already watched, so watching a folder
  // again after a move within the tree replaces its old path here.
  folders_[wd] = folder;
  // Each folder is watched before it is read: a file made in it meanwhile
  // is listed or seen made.
  base::walk_tree(folder, [&](const fs::path& path, const struct stat& st) {
    if (!S_ISDIR(st.st_mode) || is_hidden(path.filename().string())) return base::Into::PassOver;
    const int sub = ::inotify_add_watch(fd_.get(), path.c_str(), kFolderEvents);
    if (sub >= 0) folders_[sub] = path;
    return base::Into::Descend;
  });
}

bool FolderWatcher::drain() {
  alignas(inotify_event) char buf[64 * 1024];
  bool changed = false;
  for (;;) {
    const ssize_t n = ::read(fd_.get(), buf, sizeof buf);
    // Only an interrupted read is retried. The descriptor is non-blocking, so an empty queue ends
    // the loop with an error rather than a wait.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return changed;
    for (ssize_t off = 0; off < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
      // Advanced before any continue below, or a skipped event would be read forever.
      off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      if (ev->mask & IN_Q_OVERFLOW) {
        ++overflows_;
        changed = true;
        continue;
      }
      // The kernel has dropped this watch, for instance because the folder was deleted, so its
      // descriptor no longer stands for a folder.
      if (ev->mask & IN_IGNORED) {
        folders_.erase(ev->wd);
        continue;
      }
      const std::string name = ev->len ? std::string(ev->name) : std::string();
      // An event about the watched folder itself carries no name and is not hidden, so it counts
      // as a change.
      if (is_hidden(name)) continue;
      changed = true;
      auto folder = folders_.find(ev->wd);
      if ((ev->mask & IN_ISDIR) && (ev->mask & (IN_CREATE | IN_MOVED_TO)) &&
          folder != folders_.end())
        watch_tree(folder->second / name);
    }
  }
}

bool FolderWatcher::wait_for_change(std::chrono::milliseconds timeout) {
  pollfd p{fd_.get(), POLLIN, 0};
  const int rc = ::poll(&p, 1, static_cast<int>(timeout.count()));
  if (rc <= 0) return false;
  return drain();
}

}  // namespace tv
