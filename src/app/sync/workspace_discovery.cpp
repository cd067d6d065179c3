#include "app/sync/workspace_discovery.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/sync/cloud_pull.h"
#include "app/sync/cloud_workspaces.h"
#include "app/sync/pending_cloud_ops.h"
#include "app/sync/poll_log.h"
#include "app/sync/sign_out_stop.h"
#include "app/sync/sync_status.h"
#include "app/workspaces.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/unicode.h"

namespace tv {

namespace {

constexpr std::int64_t kPassPauseMs = 10'000;

std::string display_name(const std::string& id) {
  std::string name = read_workspace_name(id);
  if (base::text::trim(name).empty()) return id;
  return name;
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

void discovery_pass() {
  auto listed = list_cloud_workspaces();
  if (!listed.ok()) return;
  retry_pending_cloud_ops();
  // Folders are made and removed below: never once signing out has begun.
  SyncWriteSection section;
  if (!section.allowed()) return;

  const std::vector<std::string> local = workspace_ids_on_disk();
  bool changed = false;
  for (const CloudWorkspace& w : *listed) {
    if (!section.allowed()) return;
    const bool here = contains(local, w.workspace_uuid);
    if (w.deleted && here) {
      base::diag("sync", "workspace {} deleted elsewhere — removing locally", w.workspace_uuid);
      if (auto deleted = delete_workspace(w.workspace_uuid); !deleted.ok())
        base::diag("sync", "local delete of {} failed: {}", w.workspace_uuid,
                   deleted.error().message());
    } else if (!w.deleted && !here) {
      // Deleted here while the cloud did not hear of it yet: bringing it
      // back would undo the user's deletion.
      if (!is_workspace_id(w.workspace_uuid) || is_pending_workspace_delete(w.workspace_uuid))
        continue;
      base::diag("sync", "discovered new workspace {} ({})", w.workspace_uuid, w.name);
      (void)adopt_workspace_folder(w.workspace_uuid, w.name);
      changed = true;
    }
  }
  if (changed) bump_workspace_revision();

  for (const std::string& id : workspace_ids_on_disk()) {
    if (!section.allowed()) return;
    const std::string before = display_name(id);
    auto pulled = pull_workspace(id);
    note_pull_outcome(id, pulled.ok() ? std::string() : pulled.error().message());
    // The folder may have gone meanwhile (a sign-in dropping its empty seed,
    // a deletion in the preferences): its name is refreshed, never remade.
    (void)refresh_workspace_name(id);
    if (display_name(id) != before) bump_workspace_revision();
  }
  FILL_REQUEST.store(true);
}

void run_workspace_discovery() {
  retry_pending_cloud_ops();
  for (;;) {
    base::clock().sleep_ms(kPassPauseMs);
    discovery_pass();
  }
}

}  // namespace tv
