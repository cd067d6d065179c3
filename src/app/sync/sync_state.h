#pragma once
// What sync knows about each file of a workspace, kept in
// "workspace-sync/<workspace id>.json" of the application-support folder.
//
// Every writer goes through update_sync_state (or the two mark_ helpers built
// on it): one lock per file around the load, the change and the save, so
// threads never drop each other's entries and nobody saves a stale copy.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tv {

enum class FileStatus { Local, CloudOnly, Deleted };

struct FileEntry {
  // "<mtime ns>:<size>" of the local copy when last synchronised; empty for
  // CloudOnly and Deleted entries.
  std::string fingerprint;
  FileStatus status = FileStatus::Local;
  // The cloud row's `updated_at_ms` that this copy matches, when known: a
  // newer row of the same size is still a remote edit to pull.
  std::optional<std::int64_t> updated_at_ms;

  bool operator==(const FileEntry&) const = default;
};

struct SyncState {
  std::map<std::string, FileEntry> files;  // relpath -> entry
  // Cloud deletions up to this time (ms since 1970) have been mirrored.
  std::int64_t tombstone_cursor_ms = 0;
};

// Moves the older "sync-state" folder to "workspace-sync" when only the older
// one exists, creates the folder and gives the id's file in it. Refuses an id
// that is not one normal path component. Errors: "mkdir <folder>", those of
// app_support_dir.
base::Result<std::filesystem::path> sync_state_path(std::string_view workspace_id);

// Never fails: a missing, unreadable or non-JSON file gives an empty state
// with cursor 0 and writes nothing; JSON of the wrong shape gives an empty
// state. A cursor of 0 is replaced by the current time and saved at once, so
// cloud deletions older than the state are never mirrored.
SyncState load_sync_state(std::string_view workspace_id);

// Writes the whole state atomically. For a state that nobody else may be
// changing (tests, a first write); writers of a live workspace use
// update_sync_state.
base::Status save_sync_state(std::string_view workspace_id, const SyncState& state);

// Loads, lets `change` edit and saves the state under the file's lock. The
// cursor never goes back: a change that lowers it keeps the stored one.
base::Status update_sync_state(std::string_view workspace_id,
                               const std::function<void(SyncState&)>& change);

// The relpath is held only in the cloud now (after eviction).
void mark_cloud_only(std::string_view workspace_id, std::string_view relpath);
// The relpath is on disk at `local_path` as it is now (after a download of
// the row stamped `updated_at_ms`, when known); replaces any entry. Nothing
// when the file cannot be read.
void mark_local(std::string_view workspace_id, std::string_view relpath,
                const std::filesystem::path& local_path,
                std::optional<std::int64_t> updated_at_ms = std::nullopt);

// "<mtime in ns since 1970, 0 before it>:<size>".
std::string file_fingerprint(const struct stat& st);
// The fingerprint of the file at `path` (links followed); nothing when it
// cannot be read or is not a regular file.
std::optional<std::string> fingerprint_of(const std::filesystem::path& path);
// The size part of a fingerprint; nothing when it has none.
std::optional<std::uint64_t> fingerprint_size(std::string_view fingerprint);

// Serialised form and strict reader, for the loader and the fuzz target.
std::string sync_state_text(const SyncState& state);
std::optional<SyncState> parse_sync_state(std::string_view text);

}  // namespace tv
