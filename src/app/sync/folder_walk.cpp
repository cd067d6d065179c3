/*
 * Wraps the general tree walk and passes on regular files whose relpaths sync accepts, leaving the
 * visitor to decide what to do with them.
 */
#include "app/sync/folder_walk.h"

#include <algorithm>

#include "app/sync/relpaths.h"
#include "base/tree_walk.h"
#include "base/unicode.h"

namespace tv {

namespace fs = std::filesystem;

bool walk_syncable_files(const fs::path& folder,
                         const std::function<void(std::string relpath, const fs::path& path,
                                                  const struct stat& st)>& visit) {
  return base::walk_tree(folder, [&](const fs::path& path, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return base::Into::Descend;
    std::string relpath = path.lexically_relative(folder).generic_string();
    if (relpath.empty() || !base::text::is_valid_utf8(relpath)) return base::Into::Descend;
    // Done before the syncable check, so the check and the visitor see the same relpath; path
    // keeps the name on disk.
    std::ranges::replace(relpath, '\\', '/');
    if (is_syncable_relpath(relpath)) visit(std::move(relpath), path, st);
    return base::Into::Descend;
  });
}

}  // namespace tv
