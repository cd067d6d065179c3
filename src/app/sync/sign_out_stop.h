#pragma once
// Signing out stops sync before the session goes: no sync thread may write
// a workspace file or a sync state after the user has left.
//
// Every sync step that writes, and every sync call carrying the session,
// holds a SyncWriteSection around it and checks it first;
// stop_sync_for_sign_out raises SYNC_SIGNED_OUT, ends the running transfers
// and waits until every section has been left.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace tv {

// Raised by stop_sync_for_sign_out, lowered by the sign-in restore before it
// starts its exchange.
inline std::atomic<bool> SYNC_SIGNED_OUT{false};

class SyncWriteSection {
 public:
  SyncWriteSection();
  ~SyncWriteSection();
  SyncWriteSection(const SyncWriteSection&) = delete;
  SyncWriteSection& operator=(const SyncWriteSection&) = delete;

  // False once signing out has begun: the holder must not write. Asked
  // before each write, as a section may span a transfer.
  bool allowed() const { return !SYNC_SIGNED_OUT.load(); }
};

// Raises SYNC_SIGNED_OUT, kills the sync transfers and waits, at most
// `bound`, until no SyncWriteSection is held. False when the bound passed
// first.
bool stop_sync_for_sign_out(std::chrono::milliseconds bound);

}  // namespace tv
