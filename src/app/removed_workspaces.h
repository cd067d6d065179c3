#pragma once
// The workspace folders this process deleted. A thread that resolved the
// current workspace just before a switch, and makes a folder in it only after
// the workspace left was deleted (a starved idle-priority job, a slow save),
// brings the folder back; unchecked, the listings would take it for a
// workspace, named by its id, and the sync would carry it to the cloud and so
// to every machine of the account. Listings ask here to pass over such a
// folder and remove it again.

#include <filesystem>

namespace tv {

// Around the removal of a workspace folder by delete_workspace: `removing`
// before it starts, then `removed` once it succeeded or `kept` when it failed
// (the folder is then a workspace as before).
void note_workspace_removing(const std::filesystem::path& folder);
void note_workspace_removed(const std::filesystem::path& folder);
void note_workspace_kept(const std::filesystem::path& folder);

enum class RemovalState { none, removing, removed };
RemovalState workspace_removal_state(const std::filesystem::path& folder);

}  // namespace tv
