#include "app/tree_size_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "app/workspaces.h"
#include "base/local_filesystem.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// Whatever changes a folder's entries or one of its files' sizes, and the
// folder itself going.
constexpr std::uint32_t kTreeSizeEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                          IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF |
                                          IN_MOVE_SELF | IN_ONLYDIR;

// A hard-linked file's own watch: its size changing, whichever link it
// was written through.
constexpr std::uint32_t kLinkedFileEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DONT_FOLLOW;

std::string child_key(const std::string& parent, const char* name) {
  return parent.empty() ? std::string(name) : parent + '/' + name;
}

std::string parent_key(const std::string& key) {
  const auto slash = key.rfind('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

}  // namespace

TreeSizeWatch::TreeSizeWatch(fs::path root) : root_(std::move(root)) {}

std::uint64_t TreeSizeWatch::total() {
  std::set<std::string> dropped;
  if (!trusted_ || !take_events(dropped)) {
    walk_all();
  } else {
    // Drops first: a folder moved from one place to another in the tree is
    // unwatched where it was before it is watched where it is.
    for (const std::string& key : dropped) drop(key);
    dirty_.insert(foreign_.begin(), foreign_.end());
    const std::set<std::string> dirty = std::exchange(dirty_, {});
    for (const std::string& key : dirty)
      if (folders_.count(key)) list_new(key);
  }
  return bytes_;
}

void TreeSizeWatch::walk_all() {
  ++full_walks_;
  folders_.clear();
  foreign_.clear();
  bytes_ = 0;
  folder_of_wd_.clear();
  folders_of_file_wd_.clear();
  dirty_.clear();
  inotify_.reset();  // drops every watch and whatever was queued
  trusted_ = false;
  base::UniqueFd root(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!root.valid() || ::fstat(root.get(), &st) != 0) return;
  device_ = st.st_dev;
  if (base::local_filesystem(root.get())) {
    inotify_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    trusted_ = inotify_.valid();
  }
  folders_[""];
  list_new("");
}

bool TreeSizeWatch::take_events(std::set<std::string>& dropped) {
  alignas(inotify_event) std::array<char, 64 * 1024> buffer;
  for (;;) {
    const ssize_t n = ::read(inotify_.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) return false;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->mask & IN_Q_OVERFLOW) return false;
      if (auto file = folders_of_file_wd_.find(e->wd); file != folders_of_file_wd_.end()) {
        dirty_.insert(file->second.begin(), file->second.end());
        if (e->mask & IN_IGNORED) folders_of_file_wd_.erase(file);
        continue;
      }
      const auto owner = folder_of_wd_.find(e->wd);
      if (owner == folder_of_wd_.end()) continue;  // a watch already given up
      const std::string key = owner->second;
      if (e->len == 0) {
        // About the folder itself. The root gone or moved: everything is
        // measured again. Another folder: its parent hears of it too.
        if (key.empty() && (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)))
          return false;
        if (e->mask & IN_IGNORED) {
          folder_of_wd_.erase(owner);
          if (auto f = folders_.find(key); f != folders_.end()) f->second.wd = -1;
          dropped.insert(key);
          dirty_.insert(parent_key(key));
        }
        continue;
      }
      // A folder made, removed or moved under a known name is measured anew
      // whole: the one known by that name may not be the one there now.
      if ((e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)))
        dropped.insert(child_key(key, e->name));
      dirty_.insert(key);
    }
  }
}

void TreeSizeWatch::drop(const std::string& key) {
  if (key.empty()) return;
  auto forget = [this](std::map<std::string, Folder>::iterator it) {
    bytes_ -= it->second.bytes;
    if (it->second.foreign) foreign_.erase(it->first);
    if (it->second.wd >= 0) {
      ::inotify_rm_watch(inotify_.get(), it->second.wd);
      folder_of_wd_.erase(it->second.wd);
    }
    return folders_.erase(it);
  };
  if (auto it = folders_.find(key); it != folders_.end()) forget(it);
  const std::string prefix = key + '/';
  for (auto it = folders_.lower_bound(prefix);
       it != folders_.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
    it = forget(it);
}

void TreeSizeWatch::list_new(const std::string& key) {
  std::vector<std::string> pending{key};
  while (!pending.empty()) {
    const std::string next = std::move(pending.back());
    pending.pop_back();
    list_one(next, pending);
  }
}

void TreeSizeWatch::list_one(const std::string& key, std::vector<std::string>& found) {
  ++folders_listed_;
  Folder& folder = folders_[key];
  const fs::path path = key.empty() ? root_ : root_ / key;
  if (folder.foreign) {
    set_bytes(folder, dir_size_bytes(path));
    return;
  }
  // The root may be a symbolic link to where the data is; nothing below it
  // is followed.
  const int no_follow = key.empty() ? 0 : O_NOFOLLOW;
  if (trusted_ && folder.wd < 0) {
    const int wd = ::inotify_add_watch(inotify_.get(), path.c_str(),
                                       kTreeSizeEvents | (key.empty() ? 0 : IN_DONT_FOLLOW));
    // The same folder twice (a bind mount) could not tell its events apart.
    if (wd < 0 || !folder_of_wd_.try_emplace(wd, key).second) {
      trusted_ = false;
    } else {
      folder.wd = wd;
    }
  }
  std::uint64_t bytes = 0;
  std::set<std::string> children;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | no_follow);
  if (DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr) {
    while (const dirent* entry = ::readdir(dir)) {
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      struct stat st {};
      if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISREG(st.st_mode)) {
        bytes += static_cast<std::uint64_t>(st.st_size);
        if (st.st_nlink > 1) watch_linked_file(key, path / name);
      } else if (S_ISDIR(st.st_mode)) {
        children.insert(name);
        const std::string child = child_key(key, name);
        auto [it, added] = folders_.try_emplace(child);
        if (!added) continue;
        it->second.foreign = st.st_dev != device_;
        if (it->second.foreign) foreign_.insert(child);
        found.push_back(child);
      }
    }
    ::closedir(dir);
  } else if (fd >= 0) {
    ::close(fd);
  }
  // `folder` stays valid: only other entries are added or erased.
  for (const std::string& name : folder.children)
    if (!children.count(name)) drop(child_key(key, name.c_str()));
  folder.children = std::move(children);
  set_bytes(folder, bytes);
}

void TreeSizeWatch::set_bytes(Folder& folder, std::uint64_t bytes) {
  bytes_ = bytes_ - folder.bytes + bytes;
  folder.bytes = bytes;
}

void TreeSizeWatch::watch_linked_file(const std::string& key, const fs::path& path) {
  if (!trusted_) return;
  // Every link of one file gives the same watch: a picture linked from
  // thousands of records costs one.
  const int wd = ::inotify_add_watch(inotify_.get(), path.c_str(), kLinkedFileEvents);
  if (wd < 0 || folder_of_wd_.count(wd)) {
    trusted_ = false;
    return;
  }
  folders_of_file_wd_[wd].insert(key);
}

}  // namespace tv
