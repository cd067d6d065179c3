#include "app/sync/threads.h"

namespace tv {

void run_sync_worker() {}
void run_workspace_discovery() {}
void backfill_sync_rows() {}
void run_realtime_loop() {}

}  // namespace tv
