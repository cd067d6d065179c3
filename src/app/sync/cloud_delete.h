#pragma once
// Removes a deleted video's folders from the cloud copy of a workspace.

#include <string>
#include <vector>

namespace tv {

// Thread body; nobody waits for it. Signed out: does nothing. Otherwise one
// authorised POST to "/api/sync/delete-prefix" with the workspace id and the
// workspace-relative prefixes (each ending in "/"); the outcome is only logged.
void delete_cloud_prefixes(std::string workspace_id, std::vector<std::string> prefixes);

}  // namespace tv
