#pragma once
// Process-wide flags of the workspace sync that other modules read.

#include <atomic>
#include <cstdint>

namespace tv {

// Sync transfers (uploads, downloads, pulls) in progress. The online
// bookkeeping leaves the online flag alone while it is above 0.
inline std::atomic<std::int64_t> ACTIVE_TRANSFERS{0};

// ACTIVE_TRANSFERS raised for the holder's lifetime: every exit of a
// transfer lowers it again.
class ActiveTransfer {
 public:
  ActiveTransfer() { ACTIVE_TRANSFERS.fetch_add(1); }
  ~ActiveTransfer() { ACTIVE_TRANSFERS.fetch_sub(1); }
  ActiveTransfer(const ActiveTransfer&) = delete;
  ActiveTransfer& operator=(const ActiveTransfer&) = delete;
};

// Set with one compare-and-exchange from false to true by whoever starts a
// full restore or a workspace pull; a failed exchange means one is running.
inline std::atomic<bool> PULL_IN_PROGRESS{false};

// Moved by one each time a sync step has changed local files of a workspace
// (pulls, realtime changes, eviction, the worker's cycle, the restore after
// sign-in). Readers compare it with the value they saw last; only a change
// matters, not the count.
inline std::atomic<std::uint64_t> SYNC_CHANGE_COUNTER{0};

// True while the after-sign-in restore runs; the root component shows its
// restore overlay meanwhile.
inline std::atomic<bool> RESTORING_WORKSPACES{false};

}  // namespace tv
