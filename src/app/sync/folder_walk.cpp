#include "app/sync/folder_walk.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "app/sync/relpaths.h"
#include "base/unicode.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// Removed (or replaced by a file) between being listed and being read.
bool gone(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

}  // namespace

bool walk_syncable_files(const fs::path& folder,
                         const std::function<void(std::string relpath, const fs::path& path,
                                                  const struct stat& st)>& visit) {
  bool whole = true;
  std::vector<fs::path> folders{folder};
  while (!folders.empty()) {
    const fs::path dir = std::move(folders.back());
    folders.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      struct stat st {};
      if (::lstat(it->path().c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        folders.push_back(it->path());
        continue;
      }
      if (!S_ISREG(st.st_mode)) continue;
      std::string relpath = it->path().lexically_relative(folder).generic_string();
      if (relpath.empty() || !base::text::is_valid_utf8(relpath)) continue;
      std::ranges::replace(relpath, '\\', '/');
      if (!is_syncable_relpath(relpath)) continue;
      visit(std::move(relpath), it->path(), st);
    }
    if (ec && !gone(ec)) whole = false;
  }
  return whole;
}

}  // namespace tv
