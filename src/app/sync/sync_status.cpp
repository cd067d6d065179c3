#include "app/sync/sync_status.h"

#include "app/backend/online.h"

namespace tv {

void SyncStatus::reset() {
  set_phase(SyncPhase::Idle);
  for (auto* counter : {&files_total, &files_done, &bytes_total, &bytes_done, &last_synced}) counter->store(0);
  std::lock_guard lock(message_mu);
  message.clear();
}

SyncStatusSnapshot sync_status_snapshot() {
  SyncStatusSnapshot s;
  const std::uint8_t phase = SYNC_STATUS.phase.load();
  s.files_total = SYNC_STATUS.files_total.load();
  s.files_done = SYNC_STATUS.files_done.load();
  s.bytes_total = SYNC_STATUS.bytes_total.load();
  s.bytes_done = SYNC_STATUS.bytes_done.load();
  s.last_synced = SYNC_STATUS.last_synced.load();
  switch (phase) {
    case 2:
      s.phase = SyncPhase::Uploading;
      break;
    case 3:
      s.phase = SyncPhase::Pulling;
      break;
    case 4:
      s.phase = SyncPhase::Offline;
      break;
    default:
      s.phase = SyncPhase::Idle;
  }
  std::lock_guard lock(SYNC_STATUS.message_mu);
  s.message = SYNC_STATUS.message;
  return s;
}

std::uint64_t files_remaining(const SyncStatusSnapshot& s) {
  return s.files_total > s.files_done ? s.files_total - s.files_done : 0;
}

void set_sync_message(std::string message) {
  {
    std::lock_guard lock(SYNC_STATUS.message_mu);
    SYNC_STATUS.message = std::move(message);
  }
  SYNC_STATUS.set_phase(ONLINE.load() ? SyncPhase::Idle : SyncPhase::Offline);
}

void clear_sync_message() {
  std::lock_guard lock(SYNC_STATUS.message_mu);
  SYNC_STATUS.message.clear();
}

}  // namespace tv
