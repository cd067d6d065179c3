#pragma once
// Files that sync recorded as uploaded but the backend has no row for (from
// before rows existed) are invisible to other machines until reported.

namespace tv {

// Thread body, once per launch: for each workspace on disk, reports every
// Local entry whose file exists and has no row, live or deleted, in batches
// of 100. Signed out it does nothing.
void backfill_sync_rows();

}  // namespace tv
