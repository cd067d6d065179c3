#pragma once
// The walk every sync pass makes of a workspace folder.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

namespace tv {

// Calls `visit` for each regular file below `folder` (links not followed,
// unreadable entries skipped) whose relpath is valid UTF-8 and syncable,
// with its relpath and metadata. A file or folder removed while the walk
// runs is passed over: the program removes working folders inside a
// workspace at any time, and the walk goes on past them. Returns false when
// an error kept part of the folder from being read (the files seen then are
// not all there are).
bool walk_syncable_files(
    const std::filesystem::path& folder,
    const std::function<void(std::string relpath, const std::filesystem::path& path,
                             const struct stat& st)>& visit);

}  // namespace tv
