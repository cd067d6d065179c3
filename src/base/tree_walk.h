#pragma once
// A walk of a folder tree that other threads and programs change meanwhile.
// The standard recursive iterator ends, with an error, at the first folder
// removed between being listed and being read, and the entries after it go
// unseen; a walk that has to see every file still there goes on past it.

#include <sys/stat.h>

#include <filesystem>
#include <functional>

namespace base {

// What to do with a folder the walk meets.
enum class Into { Descend, PassOver };

// Calls `visit` with each entry below `root` (not `root` itself) and its
// lstat, folders before what they hold; links are not followed and a folder
// that may not be read is passed over as empty. For a folder, `visit` says
// whether the walk goes into it; for anything else its answer is ignored.
// An entry removed (or a folder replaced by a file) between being listed and
// being read is passed over. Returns false when any other error kept part of
// the tree unread; a missing `root` is an empty tree.
bool walk_tree(
    const std::filesystem::path& root,
    const std::function<Into(const std::filesystem::path& path, const struct stat& st)>& visit);

}  // namespace base
