#pragma once
// Which video folders of the library may have changed since the last ask,
// told by the kernel (inotify) so that a render of an unchanged library
// needs neither a directory listing nor a stat per file.
//
// The watch is only a hint in front of the files' stamps: a folder it names
// is checked by stamp as before, and so is every folder it cannot vouch for.
// It vouches for nothing on a filesystem whose changes made elsewhere it
// would not hear of (network and FUSE mounts), nor for a folder where one of
// the files a row is made from is a symbolic link (the target's changes
// report to the target's folder).
// A lost event queue, or a watch that could not be placed, makes everything
// checked again.

#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/unique_fd.h"

namespace tv {

class LibraryChangeWatch {
 public:
  // Watches the library folder itself (open as `library_fd`); nothing is
  // vouched for when that fails or the folder is not on a local filesystem.
  LibraryChangeWatch(const std::filesystem::path& library, int library_fd);

  // False once nothing can be vouched for any more (no inotify, another
  // kind of filesystem, the library folder itself gone): a new watch is
  // needed to trust anything.
  bool alive() const { return inotify_.valid(); }

  // Reads what happened since the last call.
  struct Changes {
    bool listing = true;  // the library's own entries may have changed
    bool everything = true;  // no folder can be trusted unchecked
    std::unordered_set<std::string> folders;  // folders something happened in
  };
  Changes take();

  // Places watches on the folders holding a row's files (`relative` to the
  // library: the folder itself first) and says whether the folder can be
  // trusted while no event names it. Placed before the files are stamped,
  // so a change after the stamp is always heard. Safe to call from several
  // threads at once.
  bool watch(int library_fd, const std::string& folder,
             const std::vector<std::filesystem::path>& relative);
  void forget(const std::string& folder);

 private:
  bool watch_path(const std::string& folder, const std::filesystem::path& absolute);

  std::mutex mu_;  // the maps, for folders watched from several threads
  std::filesystem::path library_;
  unsigned long long device_ = 0;  // the library's filesystem; other ones are not vouched for
  base::UniqueFd inotify_;
  int library_wd_ = -1;
  bool lost_ = true;  // the next take() reports everything
  // A video's clips are tens of thousands of watches: each names its folder
  // by the key of `wds_of_folder_` (an unordered map's keys stay where they
  // are), not by a copy of it.
  std::unordered_map<std::string, std::vector<int>> wds_of_folder_;
  std::unordered_map<int, const std::string*> folder_of_wd_;
};

}  // namespace tv
