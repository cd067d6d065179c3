#pragma once
// Files on disk: whole-file reads, the one atomic writer every record goes
// through, per-path locks for read-modify-write, keeping damaged files aside,
// clearing what a killed writer left, and checks that a path to be removed
// stays where it belongs.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

namespace fs = std::filesystem;

// The largest file read_file takes in by default. Records are a few kilobytes;
// a file past this is damaged (or not ours), and reading it whole would let a
// synced or hand-edited file make a reader allocate without bound.
inline constexpr std::uint64_t kMaxRecordBytes = std::uint64_t{64} << 20;

// Reads a whole regular file of at most `max_bytes`. Never blocks: a FIFO,
// socket or device at the path fails at once, so a planted FIFO cannot freeze
// the thread that reads it. Error "read {path}" with the cause: the OS error
// (ENOENT when missing, EFBIG when larger than `max_bytes`) or "not a regular
// file".
Result<std::string> read_file(const fs::path& path, std::uint64_t max_bytes = kMaxRecordBytes);

// What a failed read_file says: nothing there, or a file too large to be a
// record (which a writer keeps aside rather than replacing).
bool is_missing_file(const Error& read_error);
bool is_oversized_file(const Error& read_error);

// How far a write has gone when atomic_write returns.
enum class Durability {
  // On disk: survives a power cut.
  Flushed,
  // In place for every reader, old text or new and never a mix, but a power
  // cut soon after may lose it (on a file system that does not order the
  // rename after the data, even leave the file empty, which a reader takes
  // for a damaged record). Costs no disk wait: for hints that may be lost.
  Replaced,
};

// Writes `data` to a hidden temporary sibling (".{name}.{random}.tmp", so sync
// and listings skip it), flushes it, renames it over `path` and syncs the
// folder (a rename is not durable until its folder is); with
// Durability::Replaced neither flush nor folder sync. The temporary is
// removed on any failure; readers never see a partial file. With `mode` the
// temporary is created with exactly those permission bits (e.g. 0600 for
// secrets) before any byte is written. Creates no parent folders. Afterwards
// the temporaries of the same record that a killed writer left more than
// kStaleTemporarySecs ago are removed.
// Errors: "write {path}" with the OS error as cause.
Status atomic_write(const fs::path& path, std::string_view data,
                    std::optional<mode_t> mode = std::nullopt,
                    Durability durability = Durability::Flushed);

// Flushes `from` (a file another process wrote, such as a download), renames
// it over `to` and syncs the folder, as atomic_write does for its own
// temporary: after a power cut `to` holds its old contents or all of the new,
// never an empty file under a record that says it is whole.
// Errors: "replace {to}" with the OS error as cause; `from` is left in place.
Status replace_durably(const fs::path& from, const fs::path& to);

// A temporary younger than this may belong to a write still in flight.
inline constexpr std::int64_t kStaleTemporarySecs = 10 * 60;

// True for the name of atomic_write's temporaries: ".{name}.{12 hex}.tmp".
bool is_write_temporary(std::string_view file_name);

// Walks `root` (symbolic links are not followed) and removes every regular
// file named like atomic_write's temporaries whose modification time is more
// than kStaleTemporarySecs before the clock's now. Returns how many went.
// Walks the disk: never call it on the UI thread.
std::size_t remove_stale_temporaries(const fs::path& root);

// Same, creating the parent folders first ("mkdir {dir}" on failure).
Status atomic_write_mkdirs(const fs::path& path, std::string_view data,
                           std::optional<mode_t> mode = std::nullopt);

// A process-wide mutex per path (normalised lexically). Hold it across a
// read-modify-write of a shared record:
//   auto lock = base::lock_path(info_path);
std::unique_lock<std::mutex> lock_path(const fs::path& path);

// Before a file that failed to parse is first overwritten, keep a copy beside
// it: ".{name}.damaged-{YYYYMMDDTHHMMSSZ}" (hidden, so sync skips it), copied
// whole whatever its size. Does nothing when the path is not a regular file (a
// FIFO is never read). Returns the copy's path, nothing when none was made.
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

// Whether something is at `p` (links followed); a failing test counts as
// nothing there.
bool exists_quietly(const fs::path& p);
// Removes a file or empty folder, or with `tree` everything under `p`; for
// clean-ups whose failure (nothing there, no permission) changes nothing.
void remove_quietly(const fs::path& p, bool tree = false);

// $HOME when set and not empty.
std::optional<fs::path> home_dir();

}  // namespace base
