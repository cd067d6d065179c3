/*
 * Loads, edits and saves the per-workspace record of file entries and the deletion cursor.
 * sync_state_path turns an id into a file path, the public calls take that path's lock, and
 * load_locked and write_state do the work beneath it. Text passes through read_state, which first
 * lifts entries of the older bare-string form into objects and then reads the whole strictly.
 * Fingerprints are made and taken apart at the end of the file, in one "mtime:size" form.
 */
#include "app/sync/sync_state.h"

#include <algorithm>
#include <mutex>

#include "app/record_file.h"
#include "app/workspaces.h"
#include "base/clock.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/json_last_key_wins.h"
#include "base/mtime.h"

namespace tv {

namespace fs = std::filesystem;
using Json = base::json::Json;

namespace {

constexpr std::string_view kStatusLocal = "local";
constexpr std::string_view kStatusCloudOnly = "cloud_only";
constexpr std::string_view kStatusDeleted = "deleted";

std::string_view status_text(FileStatus s) {
  switch (s) {
    case FileStatus::CloudOnly:
      return kStatusCloudOnly;
    case FileStatus::Deleted:
      return kStatusDeleted;
    case FileStatus::Local:
      break;
  }
  return kStatusLocal;
}

// An unknown word is an error, not a default: read as Local it would claim that a copy is on disk.
FileStatus status_from_text(std::string_view text) {
  if (text == kStatusLocal) return FileStatus::Local;
  if (text == kStatusCloudOnly) return FileStatus::CloudOnly;
  if (text == kStatusDeleted) return FileStatus::Deleted;
  throw base::json::ReadError("unknown status");
}

}  // namespace

// Readers and writers of the records, found by argument lookup.
void read_json(const base::json::Obj& o, FileEntry& e) {
  o.opt("fingerprint", e.fingerprint);
  // Starts as "local", the status of an entry that carries none.
  std::string status(kStatusLocal);
  o.opt("status", status);
  e.status = status_from_text(status);
  o.opt("updated_at_ms", e.updated_at_ms);
}

void write_json(base::json::Writer& w, const FileEntry& e) {
  w.begin_object().field("fingerprint", e.fingerprint).field("status", status_text(e.status));
  // Left out when unknown, so a missing stamp stays distinct from a stamp of 0.
  if (e.updated_at_ms) w.field("updated_at_ms", *e.updated_at_ms);
  w.end_object();
}

void read_json(const base::json::Obj& o, SyncState& s) {
  // "files" must be present; a missing cursor stays 0, which load_locked then replaces.
  o.req("files", s.files);
  o.opt("tombstone_cursor_ms", s.tombstone_cursor_ms);
}

void write_json(base::json::Writer& w, const SyncState& s) {
  w.begin_object()
      .field("files", s.files)
      .field("tombstone_cursor_ms", s.tombstone_cursor_ms)
      .end_object();
}


namespace {

// The two failures stay apart because load_locked treats them differently: after NotJson the file
// is left alone, after WrongShape the empty state gets a cursor and is saved.
enum class ReadOutcome { NotJson, WrongShape, Ok };

// Files written before entries were objects hold the bare fingerprint.
void upgrade_bare_fingerprints(Json& value) {
  if (!value.is_object()) return;
  auto files = value.find("files");
  if (files == value.end() || !files->is_object()) return;
  for (auto& [relpath, entry] : files->items()) {
    // "a.png": "170:5" becomes "a.png": {"fingerprint": "170:5", "status": "local"}. Entries that
    // are objects already stay as they are.
    if (entry.is_string())
      entry = Json{{"fingerprint", entry.get<std::string>()}, {"status", kStatusLocal}};
  }
}

ReadOutcome read_state(std::string_view text, SyncState& out) {
  auto value = base::json::parse_last_key_wins(text);
  if (!value.ok()) return ReadOutcome::NotJson;
  upgrade_bare_fingerprints(*value);
  auto state = base::json::from_json<SyncState>(*value);
  if (!state.ok()) return ReadOutcome::WrongShape;
  // Assigned on success alone, so after either failure the caller's state is still what it passed
  // in.
  out = std::move(state).value();
  return ReadOutcome::Ok;
}

std::int64_t now_ms() {
  // A clock set before 1970 gives 0 instead of a negative cursor.
  return std::max<std::int64_t>(0, base::clock().now_unix_ms());
}

// The folder's older name; moved once, whoever computes a state path first.
void move_older_state_folder(const fs::path& support) {
  // One lock for all workspaces, since they share the folder: two threads cannot both pass the
  // test below and then race to rename.
  static std::mutex mu;
  std::lock_guard lock(mu);
  const fs::path older = support / "sync-state";
  const fs::path current = support / "workspace-sync";
  std::error_code ec;
  if (fs::is_directory(older, ec) && !fs::exists(current, ec)) fs::rename(older, current, ec);
}

base::Status write_state(const fs::path& path, const SyncState& state) {
  // The callback tells save_record_file whether a stored text is a complete state, by the same
  // strict reading that parse_sync_state gives.
  return save_record_file(path, sync_state_text(state), [](std::string_view stored) {
    return parse_sync_state(stored).has_value();
  });
}

// The load of load_sync_state with the file's lock already held.
SyncState load_locked(const fs::path& path) {
  SyncState state;
  auto text = base::read_file(path);
  if (!text.ok()) return state;
  if (read_state(*text, state) == ReadOutcome::NotJson) return SyncState{};
  if (state.tombstone_cursor_ms == 0) {
    // If the save fails, the caller still gets this cursor; the file keeps its 0, and the next
    // load picks a new time.
    state.tombstone_cursor_ms = now_ms();
    (void)write_state(path, state);
  }
  return state;
}

}  // namespace

std::string sync_state_text(const SyncState& state) {
  return base::json::to_pretty(state);
}

std::optional<SyncState> parse_sync_state(std::string_view text) {
  SyncState state;
  // Strict: both kinds of failure give nothing, and a cursor of 0 is returned as it stands.
  if (read_state(text, state) != ReadOutcome::Ok) return std::nullopt;
  return state;
}

base::Result<fs::path> sync_state_path(std::string_view workspace_id) {
  // The id becomes a file name, so a separator or ".." in it would lead out of the folder.
  if (!base::is_single_component(workspace_id))
    return base::Error("invalid workspace id: " + std::string(workspace_id));
  auto support = app_support_dir();
  if (!support.ok()) return support.error();
  // Must come before create_directories: once the new folder exists, the move no longer happens
  // and the older states would be left behind.
  move_older_state_folder(*support);
  const fs::path dir = *support / "workspace-sync";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return base::Error::from_errno("mkdir " + dir.string(), ec.value());
  return dir / (std::string(workspace_id) + ".json");
}

SyncState load_sync_state(std::string_view workspace_id) {
  auto path = sync_state_path(workspace_id);
  if (!path.ok()) return {};
  // Needed for a plain load too, as load_locked may write a fresh cursor.
  auto lock = base::lock_path(*path);
  return load_locked(*path);
}

base::Status save_sync_state(std::string_view workspace_id, const SyncState& state) {
  auto path = sync_state_path(workspace_id);
  if (!path.ok()) return path.error();
  auto lock = base::lock_path(*path);
  return write_state(*path, state);
}

base::Status update_sync_state(std::string_view workspace_id,
                               const std::function<void(SyncState&)>& change) {
  auto path = sync_state_path(workspace_id);
  if (!path.ok()) return path.error();
  auto lock = base::lock_path(*path);
  SyncState state = load_locked(*path);
  const std::int64_t stored_cursor = state.tombstone_cursor_ms;
  // Runs with the file's lock held. A change that called load_sync_state or a mark_ helper for the
  // same workspace would ask for a lock its own thread already holds.
  change(state);
  // With 500 stored, a change to 300 is saved as 500 and a change to 700 as 700.
  state.tombstone_cursor_ms = std::max(state.tombstone_cursor_ms, stored_cursor);
  return write_state(*path, state);
}

void mark_cloud_only(std::string_view workspace_id, std::string_view relpath) {
  (void)update_sync_state(workspace_id, [&](SyncState& state) {
    // An unknown relpath gets a new entry here, Local with an empty fingerprint, which the lines
    // below turn into CloudOnly. An existing entry keeps its updated_at_ms.
    auto& entry = state.files[std::string(relpath)];
    // Ends the edit, not the update: update_sync_state still saves the state.
    if (entry.status == FileStatus::CloudOnly && entry.fingerprint.empty()) return;
    entry.fingerprint.clear();
    entry.status = FileStatus::CloudOnly;
  });
}

void mark_local(std::string_view workspace_id, std::string_view relpath, const fs::path& local_path,
                std::optional<std::int64_t> updated_at_ms) {
  // Taken before the state is locked; when there is none, the old entry stays untouched.
  auto fingerprint = fingerprint_of(local_path);
  if (!fingerprint) return;
  (void)update_sync_state(workspace_id, [&](SyncState& state) {
    // The whole entry is replaced, so a call without a stamp drops the one stored earlier.
    state.files[std::string(relpath)] = FileEntry{
        .fingerprint = *fingerprint, .status = FileStatus::Local, .updated_at_ms = updated_at_ms};
  });
}

std::string file_fingerprint(const struct stat& st) {
  // A 2048-byte file gives for example "1700000000000000000:2048". A change of either part makes a
  // different fingerprint; an edit that keeps both goes unnoticed.
  return std::to_string(base::mtime_ns(st)) + ":" +
         std::to_string(static_cast<std::uint64_t>(st.st_size));
}

std::optional<std::string> fingerprint_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return file_fingerprint(st);
}

std::optional<std::uint64_t> fingerprint_size(std::string_view fingerprint) {
  // "170:2048" gives 2048. The empty fingerprint of a CloudOnly entry has no colon and gives
  // nothing.
  auto colon = fingerprint.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return base::parse_uint(fingerprint.substr(colon + 1));
}

}  // namespace tv
