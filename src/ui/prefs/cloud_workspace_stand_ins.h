#pragma once
// Stand-ins for the workspace sync's registration and cloud delete, which
// are not built yet. When they land, their own definitions (same names)
// replace this file.

#include <string>

namespace tv {

// Registers a new workspace with the backend in the background.
// (Stand-in: logs that the registration waits for the sync worker.)
void spawn_register_workspace(std::string workspace_id);

// Hands a deleted workspace to the sync worker, which deletes its cloud copy
// and keeps it from being adopted again meanwhile.
// (Stand-in: logs that the delete waits for the sync worker.)
void queue_cloud_workspace_delete(std::string workspace_id);

}  // namespace tv
