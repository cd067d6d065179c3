/*
 * Each call only writes one log line naming the workspace; nothing is registered, deleted or
 * queued here.
 */
#include "ui/prefs/cloud_workspace_stand_ins.h"

#include "base/log.h"

namespace tv {

void spawn_register_workspace(std::string workspace_id) {
  base::diag("sync", "register workspace {} waits for the sync worker", workspace_id);
}

void queue_cloud_workspace_delete(std::string workspace_id) {
  base::diag("sync", "cloud delete of workspace {} waits for the sync worker", workspace_id);
}

}  // namespace tv
