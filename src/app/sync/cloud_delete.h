#pragma once
// Removing things from the cloud copy: a deleted video's folders, a deleted
// workspace. What the backend does not accept waits in the pending file.

#include <string>
#include <string_view>
#include <vector>

namespace tv {

// Thread body; nobody waits for it. Signed out: does nothing. Otherwise one
// authorised POST to "/api/sync/delete-prefix" with the workspace id and the
// workspace-relative prefixes (each ending in "/"); the outcome is logged and
// a request the backend did not accept is queued for a retry.
void delete_cloud_prefixes(std::string workspace_id, std::vector<std::string> prefixes);

// One attempt of each request; true when the backend accepted it (2xx).
// Signed out they send nothing and give false.
bool send_prefix_delete(std::string_view workspace_id, const std::vector<std::string>& prefixes);
bool send_workspace_delete(std::string_view workspace_id);

}  // namespace tv
