#pragma once
// Keeping the local workspace folders in step with the account's workspaces:
// new ones made elsewhere appear here, ones deleted elsewhere go, and every
// local workspace is pulled.

namespace tv {

// One pass. Nothing happens when the cloud list cannot be read (signed out,
// offline, refused). Otherwise: waiting cloud changes are sent again, new
// cloud workspaces get a folder (never one whose deletion from here still
// waits), deleted ones are removed here, every local workspace is pulled,
// and the cloud fill is requested.
void discovery_pass();

// Thread body started once per process: the waiting cloud changes once, then
// a pass every 10 s on the process clock.
void run_workspace_discovery();

}  // namespace tv
