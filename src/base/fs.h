#pragma once
// Files on disk: whole-file reads, the one atomic writer every record goes
// through, per-path locks for read-modify-write, keeping damaged files aside,
// and checks that a path to be removed stays where it belongs.

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

namespace fs = std::filesystem;

// Reads a whole file. Error "read {path}" with the OS error as cause.
Result<std::string> read_file(const fs::path& path);

// Writes `data` to a hidden temporary sibling (".{name}.{random}.tmp", so sync
// and listings skip it), flushes it and renames it over `path`. The temporary
// is removed on any failure; readers never see a partial file. With `mode`
// the temporary is created with exactly those permission bits (e.g. 0600 for
// secrets) before any byte is written. Creates no parent folders.
// Errors: "write {path}" with the OS error as cause.
Status atomic_write(const fs::path& path, std::string_view data,
                    std::optional<mode_t> mode = std::nullopt);

// Same, creating the parent folders first ("mkdir {dir}" on failure).
Status atomic_write_mkdirs(const fs::path& path, std::string_view data,
                           std::optional<mode_t> mode = std::nullopt);

// A process-wide mutex per path (normalised lexically). Hold it across a
// read-modify-write of a shared record:
//   auto lock = base::lock_path(info_path);
std::unique_lock<std::mutex> lock_path(const fs::path& path);

// Before a file that failed to parse is first overwritten, keep a copy beside
// it: ".{name}.damaged-{YYYYMMDDTHHMMSSZ}" (hidden, so sync skips it). Does
// nothing when the file does not exist. Returns the copy's path.
std::optional<fs::path> keep_damaged_aside(const fs::path& path);

// True when `name` is one normal path component: not empty, not "." or "..",
// no '/' and no NUL.
bool is_single_component(std::string_view name);

// True when `child` is a direct child of `parent` by components (both made
// absolute lexically; no "." or ".." components allowed in `child`).
bool is_direct_child(const fs::path& parent, const fs::path& child);

// True when `p` has any "." or ".." component.
bool has_dot_components(const fs::path& p);

// Modification time in whole seconds since the epoch, when readable.
std::optional<std::int64_t> mtime_secs(const fs::path& p);

// True when something is at `p`; a symbolic link counts as itself, never as
// what it points at.
bool exists_no_follow(const fs::path& p);

// $HOME when set and not empty.
std::optional<fs::path> home_dir();

}  // namespace base
