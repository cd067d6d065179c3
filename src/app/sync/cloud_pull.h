#pragma once
// Bringing a workspace folder up to date with its cloud copy: newer small
// files come down, files deleted in the cloud go here too. Large media stay
// in the cloud until something needs them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/sync/cloud_api.h"
#include "base/error.h"

namespace tv {

struct PullItem {
  std::string relpath;
  std::uint64_t size = 0;
  std::int64_t updated_at_ms = 0;
  // The fingerprint of the synced copy the plan found, which the download
  // may replace; nothing when the plan found no file.
  std::optional<std::string> replaces;
};

struct PullPlan {
  std::vector<PullItem> to_pull;
  // Deleted rows newer than the cursor whose relpath sync knows here.
  std::vector<SyncRow> to_delete;
  // The newest deleted row; the cursor moves to it once the deletions ran.
  std::int64_t newest_deletion_ms = 0;
  std::uint64_t already_current = 0;
  std::uint64_t cloud_rows = 0;
};

// Compares the cloud rows with the sync state and the folder. Never plans to
// replace a local file that changed since it was last synced (the upload
// sends it instead). A copy uploaded here whose row stamp the backend has
// not told yet is left alone; one whose stamp it never told is fetched once
// to learn it. Errors: fetch_sync_rows's.
base::Result<PullPlan> plan_pull(std::string_view workspace_id, const std::filesystem::path& folder);

// Downloads the items (up to 30 at once, 100 addresses per request) and
// records each as local with its row stamp. A file edited or deleted here
// since the plan, or tombstoned, is left as it is (the conflict logged).
// Gives the number downloaded. Errors: presign_downloads's.
base::Result<std::size_t> pull_files(std::string_view workspace_id,
                                     const std::filesystem::path& folder,
                                     const std::vector<PullItem>& items);

// Removes the local copies of the planned deletions, records them deleted,
// audits each file removed and then moves the cursor: only as far as the
// deletions that were settled. Gives the number removed.
std::size_t apply_remote_deletions(std::string_view workspace_id,
                                   const std::filesystem::path& folder, const PullPlan& plan);

// One guarded pull: signed in, no other pull running (the flag is taken
// before planning, so nothing planned can be undone by a concurrent one).
// Gives the number of files downloaded.
base::Result<std::size_t> pull_workspace(std::string_view workspace_id);

// Removes `start` and its parents while they are empty, never `root` or
// anything outside it.
void remove_empty_parents(const std::filesystem::path& root, const std::filesystem::path& start);

}  // namespace tv
