/*
 * Keeps its own stack of folders still to read, so an error in one folder ends only that folder's
 * listing and the walk goes on with the next.
 */
#include "base/tree_walk.h"

#include <system_error>
#include <vector>

namespace base {

namespace fs = std::filesystem;

namespace {

// Removed, or replaced by a file, between being listed and being read.
bool gone(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

}  // namespace

bool walk_tree(const fs::path& root,
               const std::function<Into(const fs::path& path, const struct stat& st)>& visit) {
  bool whole = true;
  std::vector<fs::path> folders{root};
  while (!folders.empty()) {
    // Moved out before the pop, because the pushes below reuse the vector's storage.
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // A failed open or increment ends this loop, and `ec` is judged after it.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      struct stat st {};
      if (::lstat(it->path().c_str(), &st) != 0) continue;
      if (visit(it->path(), st) == Into::Descend && S_ISDIR(st.st_mode))
        folders.push_back(it->path());
    }
    if (ec && !gone(ec)) whole = false;
  }
  return whole;
}

}  // namespace base
