#pragma once
// The application-support folder, the workspaces inside it and the choice of
// the current one. Every other module asks here for `app_support_dir` (app-wide
// files) or `workspace_dir` (files of the current workspace); nobody else joins
// these roots.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace tv {

namespace fs = std::filesystem;

// Bumped on every switch, creation, deletion or discovery of a workspace.
// Pollers compare it with the value they saw last; only the change matters.
inline std::atomic<std::uint64_t> WORKSPACE_REVISION{0};
inline void bump_workspace_revision() {
  WORKSPACE_REVISION.fetch_add(1);
}

inline constexpr std::string_view kDefaultWorkspaceName = "My workspace";
inline constexpr std::string_view kNoWorkspaceError = "no current workspace (signed out)";

// Lower-case hyphenated 36-character UUID text: only folders so named count as
// workspaces, and only such ids are ever deleted.
bool is_workspace_id(std::string_view id);

// $HOME/Library/Application Support/Tessarvolde, created on every call.
// Errors: "HOME not set", "mkdir {dir}".
base::Result<fs::path> app_support_dir();

// The current workspace's folder (created when missing). Error
// "no current workspace (signed out)" when there is none.
base::Result<fs::path> workspace_dir();

// `name` in the current workspace's `preferences` folder (created). Errors:
// those of workspace_dir, "mkdir {dir}".
base::Result<fs::path> workspace_preferences_file(std::string_view name);

// The current workspace id; empty when signed out. Never fails. A stored
// `current_workspace` that is not one normal path component counts as absent.
// Creates "My workspace" for a signed-in user without any workspace.
std::string current_workspace_id();
// The same without ever creating one: empty when there is none.
std::string existing_current_workspace_id();

struct MintedWorkspace {
  std::string previous;  // the current id before (empty when none)
  std::string minted;    // the new default, now current
};
// A new "My workspace" made current, under the same lock as the default of
// current_workspace_id: a concurrent first call either made `previous` or
// sees `minted`, never a third one.
MintedWorkspace mint_default_workspace();

struct WorkspaceEntry {
  std::string id;
  std::string name;  // display name (the id when no usable name is stored)
};

// Workspace folders on disk, oldest first (creation time, then id).
std::vector<WorkspaceEntry> list_workspaces();
// Ids of all workspace folders, in directory order.
std::vector<std::string> workspace_ids_on_disk();
// `list_workspaces` ids plus the current id when it is not among them.
std::vector<std::string> known_workspace_ids();

// Records `id` (cleaned of whitespace, leading dots and separators) as current
// and creates its folder. Errors: "workspace id can't be empty",
// "invalid workspace id: {id}" for "." and "..", write and mkdir errors.
base::Status set_current_workspace(std::string_view id);
// A new "My workspace", made current. Never fails.
std::string create_default_workspace();
// A new workspace with the trimmed name; does not switch to it.
base::Result<std::string> create_workspace(std::string_view name);
// Removes a workspace folder and its sync state, switching away first when it
// is current. Refuses any id that is not a workspace id.
base::Status delete_workspace(std::string_view id);
// Makes sure a workspace known elsewhere (the cloud) has its folder and name.
base::Status adopt_workspace_folder(std::string_view id, std::string_view name);
// Writes the display name into `workspace.json` of a workspace that has a
// folder here (the id when it has no usable name yet). Never makes the folder:
// one deleted since it was listed stays deleted, and the write fails.
base::Status refresh_workspace_name(std::string_view id);

// `workspace.json` of a workspace (its folder created). Refuses an id that is
// not one normal path component.
base::Result<fs::path> workspace_json_path(std::string_view id);
// The display name; the id on any failure. Creates nothing.
std::string read_workspace_name(std::string_view id);
// Leaves an unchanged file untouched (its modification time stays).
base::Status write_workspace_name(std::string_view id, std::string_view name);

// Start-up migration: renames base/entry to target when the entry exists;
// failures are printed.
void move_into_workspace(const fs::path& base, std::string_view entry, const fs::path& target);

// Byte size of each known workspace's folder (0 when it has none).
std::map<std::string, std::uint64_t> measure_workspace_sizes();
// Byte size of the whole `workspaces` folder; 0 when it does not exist,
// nothing when the application-support folder cannot be resolved. Kept
// between calls by one change watch for the process (TreeSizeWatch): the
// first call walks the folder, later ones list only what changed.
std::optional<std::uint64_t> workspaces_disk_usage();
// Total size of the regular files below a folder; links are not followed
// inside it. 0 for a folder that cannot be read.
std::uint64_t dir_size_bytes(const fs::path& dir);

}  // namespace tv
