/*
 * Publishes the progress, phase and messages of sync through SYNC_STATUS, and keeps a private set
 * of the workspaces whose uploads are failing. Numbers and flags are atomics, texts are guarded by
 * message_mu, and sync_status_snapshot copies everything into a plain value for readers. The
 * failing set and the expired-session flag decide whether the phase may return to Idle. Code that
 * needs both locks takes failing_mu before message_mu; the reverse order could deadlock.
 */
#include "app/sync/sync_status.h"

#include <algorithm>
#include <set>

#include "app/backend/online.h"
#include "base/clock.h"

namespace tv {

namespace {

std::mutex failing_mu;
// Never destroyed: sync's detached threads may still reach it at exit.
std::set<std::string, std::less<>>& failing = *new std::set<std::string, std::less<>>;

}  // namespace

// The parts are cleared one after another, not as one step, so a snapshot taken meanwhile may mix
// old and new values.
void SyncStatus::reset() {
  {
    std::lock_guard lock(failing_mu);
    failing.clear();
  }
  set_phase(SyncPhase::Idle);
  for (auto* counter : {&files_total, &files_done, &bytes_total, &bytes_done, &last_synced}) counter->store(0);
  session_expired.store(false);
  std::lock_guard lock(message_mu);
  message.clear();
  waiting_for.clear();
}

SyncStatusSnapshot sync_status_snapshot() {
  SyncStatusSnapshot s;
  const std::uint8_t phase = SYNC_STATUS.phase.load();
  // The counters are read one by one and may come from different moments, so files_done can exceed
  // files_total here.
  s.files_total = SYNC_STATUS.files_total.load();
  s.files_done = SYNC_STATUS.files_done.load();
  s.bytes_total = SYNC_STATUS.bytes_total.load();
  s.bytes_done = SYNC_STATUS.bytes_done.load();
  s.last_synced = SYNC_STATUS.last_synced.load();
  // The phase is stored as a bare number; a value other than 2, 3 or 4 reads as Idle.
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
  s.session_expired = SYNC_STATUS.session_expired.load();
  std::lock_guard lock(SYNC_STATUS.message_mu);
  s.message = SYNC_STATUS.message;
  s.waiting_for = SYNC_STATUS.waiting_for;
  return s;
}

std::uint64_t files_remaining(const SyncStatusSnapshot& s) {
  // The counts are unsigned: 3 in total with 5 done would wrap to a huge number, so that case
  // gives 0.
  return s.files_total > s.files_done ? s.files_total - s.files_done : 0;
}

void set_sync_message(std::string message) {
  {
    std::lock_guard lock(SYNC_STATUS.message_mu);
    SYNC_STATUS.message = std::move(message);
  }
  // Asked after message_mu is released, because sync_can_be_idle takes failing_mu and the lock
  // order would otherwise be reversed.
  SYNC_STATUS.set_phase(sync_can_be_idle() ? SyncPhase::Idle : SyncPhase::Offline);
}

void clear_sync_message() {
  std::lock_guard lock(SYNC_STATUS.message_mu);
  SYNC_STATUS.message.clear();
}

void note_upload_failure(std::string_view workspace_id, std::string message) {
  // Held to the end, so note_uploads_through cannot clear the message between the insertion and
  // the new text. A workspace already in the set is not added twice.
  std::lock_guard failing_lock(failing_mu);
  failing.emplace(workspace_id);
  {
    std::lock_guard lock(SYNC_STATUS.message_mu);
    SYNC_STATUS.message = std::move(message);
  }
  SYNC_STATUS.set_phase(SyncPhase::Offline);
}

// True when no workspace is failing any longer. With A and B failing, A getting through gives
// false and keeps the message; B getting through then clears it and gives true.
bool note_uploads_through(std::string_view workspace_id) {
  std::lock_guard failing_lock(failing_mu);
  auto found = failing.find(workspace_id);
  // A workspace that was not failing changes nothing, and the message stays.
  if (found == failing.end()) return failing.empty();
  failing.erase(found);
  if (!failing.empty()) return false;
  clear_sync_message();
  return true;
}

// Other statuses, such as 404 or 500, leave the flag as it is. A 2xx lowers the flag but not the
// phase, which a later call such as finish_sync_pass sets.
void note_session_reply(int status) {
  if (status == 401) {
    SYNC_STATUS.session_expired.store(true);
    SYNC_STATUS.set_phase(SyncPhase::Offline);
  } else if (status >= 200 && status <= 299) {
    SYNC_STATUS.session_expired.store(false);
  }
}

void clear_session_expired() { SYNC_STATUS.session_expired.store(false); }

// Takes failing_mu through uploads_failing, so it must not be called with that mutex held.
bool sync_can_be_idle() {
  return ONLINE.load() && !uploads_failing() && !SYNC_STATUS.session_expired.load();
}

void set_sync_waiting_for(std::string titles) {
  std::lock_guard lock(SYNC_STATUS.message_mu);
  SYNC_STATUS.waiting_for = std::move(titles);
}

// A pass that ends Offline keeps the previous last_synced, so the time shown stays that of the
// last pass without such trouble.
void finish_sync_pass() {
  if (uploads_failing() || SYNC_STATUS.session_expired.load()) {
    SYNC_STATUS.set_phase(SyncPhase::Offline);
    return;
  }
  SYNC_STATUS.set_phase(SyncPhase::Idle);
  SYNC_STATUS.last_synced.store(
      static_cast<std::uint64_t>(std::max<std::int64_t>(0, base::clock().now_unix_secs())));
}

// Locks failing_mu itself; the functions above that already hold it ask failing.empty() directly.
bool uploads_failing() {
  std::lock_guard lock(failing_mu);
  return !failing.empty();
}

}  // namespace tv
