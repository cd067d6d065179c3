#pragma once
// The total size of the regular files below one folder, kept current by the
// kernel's change reports instead of a walk at every question. With ten
// thousand videos the workspaces hold tens of thousands of files, and the
// storage figures are asked for every few seconds: walking them each time
// was a good part of the program's work at rest.
//
// The first question walks the tree and places an inotify watch on every
// folder, each before the folder is listed, so a change made after the
// listing is always heard. Later questions list again only the folders an
// event named (a folder made or moved in is walked whole, one removed or
// moved out is dropped with everything below it). A lost event queue, or
// the top folder itself removed or moved, makes the next question walk
// everything again.
//
// A file with other hard links is watched itself as well: written through a
// link elsewhere, it reports no change to the folder. What the kernel cannot
// vouch for is measured at every question instead: the whole tree when it
// is not on a local filesystem or a watch could not be placed (the watch
// limit reached), and a folder on another filesystem mounted inside it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/unique_fd.h"

namespace tv {

class TreeSizeWatch {
 public:
  explicit TreeSizeWatch(std::filesystem::path root);

  const std::filesystem::path& root() const { return root_; }

  // Bytes of the regular files below the root; symbolic links inside it are
  // neither counted nor followed. 0 when the root is missing or unreadable.
  // Not safe to call from two threads at once.
  std::uint64_t total();

  // Folders listed so far, whole walks included: what a question cost.
  std::uint64_t folders_listed() const { return folders_listed_; }
  // Whole walks so far.
  std::uint64_t full_walks() const { return full_walks_; }

 private:
  struct Folder {
    std::uint64_t bytes = 0;  // its own regular files; all below it when `foreign`
    int wd = -1;
    std::set<std::string> children;  // the names of the folders in it
    bool foreign = false;  // on another filesystem: walked whole, never watched
  };

  void walk_all();
  // Reads the queued events into `dirty_` and `dropped`; false when the
  // whole tree must be walked again.
  bool take_events(std::set<std::string>& dropped);
  void drop(const std::string& key);
  // Lists the folder at `key` (watched first) and then every folder found
  // in it that is not known yet.
  void list_new(const std::string& key);
  // Lists one folder; the folders found in it and not known yet are added
  // to `found`.
  void list_one(const std::string& key, std::vector<std::string>& found);
  void watch_linked_file(const std::string& key, const std::filesystem::path& path);
  void set_bytes(Folder& folder, std::uint64_t bytes);

  std::filesystem::path root_;
  base::UniqueFd inotify_;
  unsigned long long device_ = 0;
  bool trusted_ = false;  // the last walk placed every watch it needed
  std::map<std::string, Folder> folders_;  // by path relative to the root ("" for it)
  std::uint64_t bytes_ = 0;                // the sum of their `bytes`
  std::set<std::string> foreign_;          // the keys of those on another filesystem
  std::unordered_map<int, std::string> folder_of_wd_;
  // Hard-linked files' watches: the folders holding a link to each (one
  // file may be linked from many).
  std::unordered_map<int, std::set<std::string>> folders_of_file_wd_;
  std::set<std::string> dirty_;
  std::uint64_t folders_listed_ = 0;
  std::uint64_t full_walks_ = 0;
};

}  // namespace tv
