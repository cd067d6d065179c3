#include "app/sync/sync_worker.h"

#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "app/backend/online.h"
#include "app/sync/cloud_fill.h"
#include "app/sync/cloud_pull.h"
#include "app/sync/cloud_workspaces.h"
#include "app/sync/eviction.h"
#include "app/sync/folder_watcher.h"
#include "app/sync/poll_log.h"
#include "app/sync/realtime_apply.h"
#include "app/sync/sync_flags.h"
#include "app/sync/sync_status.h"
#include "app/sync/transfers.h"
#include "app/sync/upload_sweep.h"
#include "app/workspaces.h"
#include "base/log.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

std::atomic<bool> upload_wanted{false};
std::mutex pulls_mu;
// Never destroyed: sync's detached threads may still reach it while the process exits.
std::set<std::string, std::less<>>& pulls_wanted = *new std::set<std::string, std::less<>>;

std::set<std::string, std::less<>> take_wanted_pulls() {
  std::lock_guard lock(pulls_mu);
  return std::exchange(pulls_wanted, {});
}

}  // namespace

void wake_upload_cycle() {
  upload_wanted.store(true);
}

void request_pull_after_running(std::string_view workspace_id) {
  std::lock_guard lock(pulls_mu);
  pulls_wanted.emplace(workspace_id);
}

SyncWorker::SyncWorker(base::Clock& clock, SyncWorkerTimings timings)
    : clock_(clock), timings_(timings), last_sweep_(clock.mono_ms()) {}

SyncWorker::~SyncWorker() = default;

std::optional<std::string> SyncWorker::watched_workspace() const {
  if (!current_) return std::nullopt;
  return current_->id;
}

void SyncWorker::follow_switch(std::int64_t now) {
  const std::uint64_t revision = WORKSPACE_REVISION.load();
  if (revision == last_revision_) return;
  last_revision_ = revision;
  watcher_.reset();
  current_.reset();
  due_at_.reset();

  const std::string id = current_workspace_id();
  if (!is_workspace_id(id)) return;
  auto support = app_support_dir();
  if (!support.ok()) {
    base::diag("sync", "workspaces_root failed: {}", support.error().message());
    paused_until_ = now + timings_.setup_pause.count();
    return;
  }
  const fs::path folder = *support / "workspaces" / id;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    base::diag("sync", "mkdir {} failed: {}", folder.string(), ec.message());
    paused_until_ = now + timings_.setup_pause.count();
    return;
  }
  auto watcher = FolderWatcher::start(folder);
  if (!watcher.ok()) {
    base::diag("sync", "watch({}) failed: {}", folder.string(), watcher.error().message());
    paused_until_ = now + timings_.setup_pause.count();
    return;
  }
  watcher_ = std::move(*watcher);
  std::thread(register_if_has_files, id, folder).detach();
  current_ = Current{id, folder};
  due_at_ = now + timings_.quiet.count();
}

void SyncWorker::upload_cycle(std::int64_t now) {
  if (!due_at_ || !current_ || now < *due_at_) return;
  // Offline, a retry would walk every folder only to fail again; the worker
  // stays dirty and runs as soon as the backend answers anything.
  if (failed_at_ && !ONLINE.load() && now < *failed_at_ + timings_.offline_retry.count()) return;
  ++cycles_;
  auto swept = upload_sweep(current_->id, current_->folder);
  if (!swept.ok()) {
    const std::string error = swept.error().message();
    base::diag("sync", "cycle failed for {}: {}", current_->id, error);
    // A failure of the storage has said what waits; this would hide it.
    if (!uploads_failing()) set_sync_message("sync failed: " + error);
    // The changes are still unsent: stay dirty and try after the pause.
    paused_until_ = now + timings_.failure_pause.count();
    due_at_ = paused_until_;
    failed_at_ = now;
    return;
  }
  failed_at_.reset();
  if (swept->complete)
    due_at_.reset();
  else
    due_at_ = now + timings_.incomplete_retry.count();
}

void SyncWorker::periodic_sweep(std::int64_t now) {
  if (!ONLINE.load() || now - last_sweep_ < timings_.sweep_interval.count()) return;
  last_sweep_ = now;
  auto support = app_support_dir();
  if (!support.ok()) return;
  ++sweeps_;
  // A killed run's curl children may have gone on writing after the start
  // removed its leftovers.
  remove_download_temporaries(*support / "workspaces");
  for (const std::string& id : workspace_ids_on_disk()) {
    const fs::path folder = *support / "workspaces" / id;
    if (current_ && id == current_->id) {
      // The registration started with the watch may have failed (offline,
      // refused); it is tried again here until the backend accepts it.
      register_if_has_files(id, folder);
      continue;
    }
    if (workspace_has_files(folder)) register_workspace(id);
    auto swept = upload_sweep(id, folder);
    if (!swept.ok())
      base::diag("sync", "periodic sweep failed for {}: {}", id, swept.error().message());
  }
}

void SyncWorker::requested_pulls() {
  // While a pull runs the requests wait: the one wanted comes after it.
  if (PULL_IN_PROGRESS.load()) return;
  for (const std::string& id : take_wanted_pulls()) {
    auto pulled = pull_workspace(id);
    note_pull_outcome(id, pulled.ok() ? std::string() : pulled.error().message());
  }
}

void SyncWorker::turn() {
  follow_switch(clock_.mono_ms());
  const bool changed = watcher_ ? watcher_->wait_for_change(timings_.turn_wait)
                                : (std::this_thread::sleep_for(timings_.turn_wait), false);
  std::int64_t now = clock_.mono_ms();
  if (changed || upload_wanted.exchange(false))
    due_at_ = std::max(due_at_.value_or(0), now + timings_.quiet.count());
  if (now < paused_until_) return;
  upload_cycle(now);
  now = clock_.mono_ms();
  periodic_sweep(now);
  requested_pulls();
  if (EVICT_REQUEST.exchange(false)) evict_to_cloud_only();
  if (FILL_REQUEST.exchange(false)) run_cloud_fill();
}

void run_sync_worker() {
  if (auto support = app_support_dir(); support.ok())
    remove_download_temporaries(*support / "workspaces");
  set_after_upload_pass(evict_to_cloud_only);
  set_realtime_worker_hooks({.mark_dirty = [](std::string_view) { wake_upload_cycle(); },
                             .request_pull = request_pull_after_running});
  SyncWorker worker(base::clock());
  for (;;) worker.turn();
}

}  // namespace tv
