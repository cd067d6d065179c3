#pragma once
// The bodies of the sync threads that start-up launches once per process.

#include "app/sync/row_backfill.h"
#include "app/sync/sync_worker.h"
#include "app/sync/workspace_discovery.h"

namespace tv {

// The realtime connection loop.
void run_realtime_loop();

}  // namespace tv
