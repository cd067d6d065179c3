#include "app/sync/folder_walk.h"

#include <algorithm>

#include "app/sync/relpaths.h"
#include "base/unicode.h"

namespace tv {

namespace fs = std::filesystem;

void walk_syncable_files(
    const fs::path& folder,
    const std::function<void(std::string relpath, const fs::path& path, const struct stat& st)>&
        visit) {
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string relpath = it->path().lexically_relative(folder).generic_string();
    if (relpath.empty() || !base::text::is_valid_utf8(relpath)) continue;
    std::ranges::replace(relpath, '\\', '/');
    if (!is_syncable_relpath(relpath)) continue;
    visit(std::move(relpath), it->path(), st);
  }
}

}  // namespace tv
