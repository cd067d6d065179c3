#pragma once
// What the sync threads publish for the screens: the phase, the counters of
// the current pass and the last error, and the requests the screens send the
// sync worker.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace tv {

enum class SyncPhase : std::uint8_t { Idle = 0, Uploading = 2, Pulling = 3, Offline = 4 };

// Written directly by the sync steps (stores and atomic additions); the
// message alone sits behind a mutex.
struct SyncStatus {
  std::atomic<std::uint8_t> phase{0};
  std::atomic<std::uint64_t> files_total{0};
  std::atomic<std::uint64_t> files_done{0};
  std::atomic<std::uint64_t> bytes_total{0};
  std::atomic<std::uint64_t> bytes_done{0};
  std::atomic<std::uint64_t> last_synced{0};  // Unix seconds
  // The backend answered a sync call with 401: nothing goes up until the
  // user signs in again, which the status says instead of "Idle".
  std::atomic<bool> session_expired{false};
  std::mutex message_mu;
  std::string message;
  // The videos whose files the last pass held back while they import.
  std::string waiting_for;

  void set_phase(SyncPhase p) { phase.store(static_cast<std::uint8_t>(p)); }
  // Back to how the process starts: idle, nothing counted, never synced, no
  // message. Kept beside the fields so that a new one is not forgotten by
  // whoever must start over from a clean status (each test that syncs).
  void reset();
};

inline SyncStatus SYNC_STATUS;

struct SyncStatusSnapshot {
  std::string message;
  std::uint64_t files_total = 0;
  std::uint64_t files_done = 0;
  std::uint64_t bytes_total = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t last_synced = 0;
  SyncPhase phase = SyncPhase::Idle;
  bool session_expired = false;
  std::string waiting_for;
};

// Fields read one by one without a lock, so a snapshot may mix two moments
// of a pass; an unknown stored phase reads as Idle.
SyncStatusSnapshot sync_status_snapshot();

// Files of the pass still to transfer, never below zero (a snapshot taken
// while a new pass is set up may see more done than total).
std::uint64_t files_remaining(const SyncStatusSnapshot& s);

// Shows `message` as the last error; the phase becomes Offline while the
// backend is unreachable, else Idle.
void set_sync_message(std::string message);
// Clears the error; the phase stays.
void clear_sync_message();

// What a sync call's reply says of the session: a 401 marks it expired (the
// phase Offline until a call is answered again), any 2xx reply clears it.
void note_session_reply(int status);
// A new sign-in starts with a session nobody refused yet.
void clear_session_expired();

// The titles of the videos whose files a pass held back while they import
// ("" when none): the status says what sync waits for.
void set_sync_waiting_for(std::string titles);

// Uploads the object storage refused or never answered, by workspace. The
// backend may answer all along, so the phase alone carries it: Offline with
// the message until every workspace that failed has sent its files, else a
// pass that merely found nothing to do (another workspace's, or the one
// left waiting) would show "Idle" and a fresh "Last synced" all through an
// outage.
void note_upload_failure(std::string_view workspace_id, std::string message);
// The workspace's files went up (or nothing of it waits any more). True when
// no workspace is left failing, and the message was the failure's, cleared.
bool note_uploads_through(std::string_view workspace_id);
bool uploads_failing();

// Whether nothing keeps the phase at Offline: the backend answers, no
// upload is failing, the session was not refused.
bool sync_can_be_idle();

// The end of a pass that did its work: Idle and synced now, unless uploads
// are failing or the session was refused, which keeps the phase Offline and
// the last time as it was.
void finish_sync_pass();

// Asks the sync worker for a cloud fill / an eviction on its next turn; any
// number of requests before it looks are served once.
inline std::atomic<bool> FILL_REQUEST{false};
inline std::atomic<bool> EVICT_REQUEST{false};

}  // namespace tv
