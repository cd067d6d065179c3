#include "app/sync/after_sign_in.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/session.h"
#include "app/sync/cloud_pull.h"
#include "app/sync/cloud_workspaces.h"
#include "app/sync/sync_flags.h"
#include "app/sync/sync_state.h"
#include "app/sync/sync_status.h"
#include "app/workspaces.h"
#include "base/clock.h"
#include "base/log.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// Whatever way the restore ends, the flags must drop: a flag left set would
// keep the restore overlay up and stop every later pull.
struct RestoreFlagsGuard {
  ~RestoreFlagsGuard() {
    RESTORING_WORKSPACES.store(false);
    PULL_IN_PROGRESS.store(false);
  }
};

void reset_counters() {
  SYNC_STATUS.files_total.store(0);
  SYNC_STATUS.files_done.store(0);
  SYNC_STATUS.bytes_total.store(0);
  SYNC_STATUS.bytes_done.store(0);
}

base::Status restore_workspace(const std::string& id) {
  if (!is_workspace_id(id)) return base::Error("workspace is not a UUID; nothing to restore");
  auto support = app_support_dir();
  if (!support.ok()) return support.error();
  const fs::path folder = *support / "workspaces" / id;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return base::Error("mkdir " + folder.string());
  if (!load_session()) return base::Error("not signed in");
  reset_counters();
  SYNC_STATUS.set_phase(SyncPhase::Pulling);
  auto plan = plan_pull(id, folder);
  if (!plan.ok()) return plan.error();
  base::diag("sync", "restore {}: {} files to pull, {} to delete, {} already current", id,
             plan->to_pull.size(), plan->to_delete.size(), plan->already_current);
  {
    ActiveTransfer transfer;
    auto pulled = pull_files(id, folder, plan->to_pull);
    if (!pulled.ok()) return pulled.error();
  }
  if (apply_remote_deletions(id, folder, *plan) > 0) SYNC_CHANGE_COUNTER.fetch_add(1);
  return base::ok_status();
}

void normal_end() {
  SYNC_STATUS.set_phase(SyncPhase::Idle);
  SYNC_STATUS.last_synced.store(
      static_cast<std::uint64_t>(std::max<std::int64_t>(0, base::clock().now_unix_secs())));
}

// Whether the workspace of `id` is a folder here that holds the user's files.
// Nullopt when it is no folder here (or no workspace id).
std::optional<bool> workspace_holds_files(std::string_view id) {
  if (!is_workspace_id(id)) return std::nullopt;
  auto support = app_support_dir();
  if (!support.ok()) return std::nullopt;
  const fs::path folder = *support / "workspaces" / std::string(id);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::nullopt;
  return workspace_has_files(folder);
}

}  // namespace

void drop_empty_seed(std::string_view id, std::string_view keep) {
  if (id == keep || workspace_holds_files(id).value_or(true)) return;
  if (auto deleted = delete_workspace(id); deleted.ok())
    base::diag("sync", "dropped empty seed workspace {}", id);
  else
    base::diag("sync", "drop empty seed {}: {}", id, deleted.error().message());
}

void sync_after_sign_in() {
  RestoreFlagsGuard guard;
  clear_sync_message();
  clear_session_expired();
  auto fail = [](const std::string& error) {
    // The guard's stores must come first: the message may be read as the
    // end of the restore.
    RESTORING_WORKSPACES.store(false);
    PULL_IN_PROGRESS.store(false);
    set_sync_message("restore failed: " + error);
  };
  if (!load_session()) return fail("not signed in");
  auto listed = list_cloud_workspaces();
  if (!listed.ok()) return fail(listed.error().message());

  std::vector<CloudWorkspace> restore;
  std::copy_if(listed->begin(), listed->end(), std::back_inserter(restore),
               [](const CloudWorkspace& w) { return !w.deleted; });

  if (restore.empty()) {
    // The current workspace already holds the user's files (made before this
    // sign-in): it becomes their first cloud workspace. A new empty one made
    // current instead would hide that work behind the switcher.
    const std::string current = existing_current_workspace_id();
    if (workspace_holds_files(current).value_or(false)) {
      base::diag("sync", "full sync: no cloud workspaces for this user — registering {}", current);
      spawn_register_workspace(current);
      return normal_end();
    }
    base::diag("sync", "full sync: no cloud workspaces for this user — minting first");
    const MintedWorkspace made = mint_default_workspace();
    spawn_register_workspace(made.minted);
    // The session's appearance made a default here already; two "My
    // workspace" would greet the user.
    drop_empty_seed(made.previous, made.minted);
    return normal_end();
  }

  base::diag("sync", "full sync: {} workspace(s) to restore", restore.size());
  for (const CloudWorkspace& w : restore) {
    if (auto adopted = adopt_workspace_folder(w.workspace_uuid, w.name); !adopted.ok())
      base::diag("sync", "register {} failed: {}", w.workspace_uuid, adopted.error().message());
  }
  const std::string current = existing_current_workspace_id();
  const bool current_restored =
      std::any_of(restore.begin(), restore.end(),
                  [&](const CloudWorkspace& w) { return w.workspace_uuid == current; });
  if (!current_restored) {
    if (auto switched = set_current_workspace(restore.front().workspace_uuid); !switched.ok())
      base::diag("sync", "set_current failed: {}", switched.error().message());
    drop_empty_seed(current, restore.front().workspace_uuid);
  }
  for (const CloudWorkspace& w : restore) {
    if (auto restored = restore_workspace(w.workspace_uuid); !restored.ok())
      base::diag("sync", "restore {} failed: {}", w.workspace_uuid, restored.error().message());
  }
  normal_end();
}

}  // namespace tv
