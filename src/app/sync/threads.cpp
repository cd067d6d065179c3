#include "app/sync/threads.h"

namespace tv {

void run_sync_worker() {}
void run_workspace_discovery() {}
void backfill_sync_rows() {}

}  // namespace tv
