#pragma once
// The bodies of the sync threads that start-up launches once per process.
//
// Stand-ins: the workspace sync is not built yet, so each body returns at
// once. The sync work replaces these definitions under the same names.

namespace tv {

// The file-system watch of the workspaces and the sync cycles.
void run_sync_worker();
// The periodic discovery of cloud workspaces.
void run_workspace_discovery();
// One pass registering local files that have no row on the backend yet.
void backfill_sync_rows();
// The realtime connection loop.
void run_realtime_loop();

}  // namespace tv
