#pragma once
// Copying one regular file to a new path, byte for byte: a clone where the
// file system shares extents, else a kernel-side copy, else a read/write loop.

#include <filesystem>

#include "base/error.h"

namespace base {

// Copies `src` (links followed) to `dest`, which must not exist yet. Only a
// regular file is copied: opening a FIFO, socket or device would block or
// read without end, so they fail with "not a regular file: {src}". On any
// failure the partly written `dest` is removed. Errors: that one,
// "open {path}", "copy {src} -> {dest}" with the OS error as cause.
Status copy_regular_file(const std::filesystem::path& src, const std::filesystem::path& dest);

// "not a regular file: {path}" unless `path` (links followed) is a regular
// file; the OS error when it cannot be examined.
Status require_regular_file(const std::filesystem::path& path);

}  // namespace base
