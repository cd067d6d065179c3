#pragma once
// Bringing cloud-only media back while the disk is under the user's quota.

namespace tv {

// Downloads media files that the cloud holds and this disk does not, newest
// first, skipping any that would pass the quota (a later, smaller one may
// still fit). Nothing without a quota, at or above it, or signed out. Runs on
// the calling thread; never fails.
void run_cloud_fill();

}  // namespace tv
