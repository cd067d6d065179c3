#pragma once
// The signed-in user's workspaces as the backend knows them, and telling the
// backend about the ones made here.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tv {

struct CloudWorkspace {
  std::string workspace_uuid;
  std::string name;
  bool deleted = false;
};

// Whether the folder holds a user file in original-videos, clips, images or
// audios (at any depth, links not followed). Names and preferences alone do
// not make a workspace worth registering.
bool workspace_has_files(const std::filesystem::path& workspace_folder);

// Every workspace of the account, deleted ones included, in reply order.
// Errors: "not signed in", the request wrapper's, "list workspaces <status>:
// <body>", "parse workspaces response".
base::Result<std::vector<CloudWorkspace>> list_cloud_workspaces();

// The reply reader, for tests and fuzzing.
base::Result<std::vector<CloudWorkspace>> parse_workspaces_reply(std::string_view body);

// Tells the backend the workspace exists, with its display name. Each id is
// sent until the backend accepts it once in this process; a refusal or a
// transport error is logged and the next caller tries again.
void register_workspace(std::string_view workspace_id);

// register_workspace on a detached thread; returns at once.
void spawn_register_workspace(std::string workspace_id);

// register_workspace, only when the folder holds user files.
void register_if_has_files(std::string workspace_id, std::filesystem::path workspace_folder);

// Whether the backend has accepted the id's registration in this process.
bool is_registered_workspace(std::string_view workspace_id);

}  // namespace tv
