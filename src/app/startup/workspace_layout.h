#pragma once
// Brings the application-support folder into the workspace layout at start:
// a legacy flat library becomes the first workspace "My workspace" (an empty
// folder gets one too), and workspace folders named by a slug are renamed to
// lower-case UUID folders. Runs on every start; a current layout is left as
// it is, byte for byte.

#include <filesystem>

namespace tv {

void migrate_workspace_layout(const std::filesystem::path& app_support);

}  // namespace tv
