#pragma once
// Freeing disk under the user's storage quota: local copies of media files
// that the cloud holds whole become cloud-only, least recently used first.

#include <atomic>

namespace tv {

// True while one eviction run is in progress; a second caller returns at
// once instead of waiting.
inline std::atomic<bool> EVICTION_RUNNING{false};

// Runs on the calling thread; never fails. Nothing happens without a quota
// or within it. A file goes only when it is media (a full image only with
// its thumbnail beside it), unused for 120 s and not open, its sync entry
// records it exactly as it is now (whole fingerprint), and the cloud rows
// list it, not deleted, at its size. Each removal is audited.
void evict_to_cloud_only();

}  // namespace tv
