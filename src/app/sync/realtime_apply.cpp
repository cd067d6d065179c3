#include "app/sync/realtime_apply.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app/session.h"
#include "app/sync/cloud_api.h"
#include "app/sync/cloud_pull.h"
#include "app/sync/realtime_timing.h"
#include "app/sync/own_reports.h"
#include "app/sync/relpaths.h"
#include "app/sync/sign_out_stop.h"
#include "app/sync/sync_flags.h"
#include "app/sync/sync_state.h"
#include "app/sync/tombstones.h"
#include "app/sync/transfers.h"
#include "app/workspaces.h"
#include "base/clock.h"
#include "base/fs.h"
#include "base/log.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTag = "sync-rt";
constexpr unsigned kMaxChangeThreads = 8;
// Longer than a report's six attempts usually take; after it the change goes
// on as if the stamp were never told.
constexpr std::int64_t kOwnReportWaitMs = 30'000;

std::mutex hooks_mu;
// Never destroyed: sync's detached threads may still reach it while the process exits.
RealtimeWorkerHooks& worker_hooks = *new RealtimeWorkerHooks;

void call_hook(std::function<void(std::string_view)> RealtimeWorkerHooks::*which,
               std::string_view workspace_id) {
  std::function<void(std::string_view)> hook;
  {
    std::lock_guard lock(hooks_mu);
    hook = worker_hooks.*which;
  }
  if (hook) hook(workspace_id);
}

// Changes keyed by workspace and relpath: one key's changes run in order on
// at most one thread, at most kMaxChangeThreads threads in all. Threads
// leave when nothing is ready, so none lingers idle. Reconciles run on
// threads of their own but are counted with the rest.
class ChangeQueue {
 public:
  // A job of its own thread, counted like the queued ones.
  void detached(std::function<void()> job) {
    {
      std::lock_guard lock(mu_);
      ++outstanding_;
    }
    std::thread([this, job = std::move(job)] {
      job();
      std::lock_guard lock(mu_);
      if (--outstanding_ == 0) idle_.notify_all();
    }).detach();
  }

  void post(std::string key, std::function<void()> job) {
    std::lock_guard lock(mu_);
    auto& jobs = pending_[key];
    jobs.push_back(std::move(job));
    ++outstanding_;
    if (jobs.size() == 1 && !running_.contains(key)) ready_.push_back(std::move(key));
    if (threads_ < kMaxChangeThreads && threads_ - busy_ < ready_.size()) {
      ++threads_;
      std::thread([this] { work(); }).detach();
    }
  }

  bool wait_idle(std::int64_t bound_ms) {
    std::unique_lock lock(mu_);
    return idle_.wait_for(lock, std::chrono::milliseconds(bound_ms),
                          [&] { return outstanding_ == 0; });
  }

 private:
  void work() {
    std::unique_lock lock(mu_);
    while (!ready_.empty()) {
      std::string key = std::move(ready_.front());
      ready_.pop_front();
      running_.insert(key);
      auto& jobs = pending_[key];
      auto job = std::move(jobs.front());
      jobs.pop_front();
      ++busy_;
      lock.unlock();
      job();
      lock.lock();
      --busy_;
      running_.erase(key);
      if (pending_[key].empty())
        pending_.erase(key);
      else
        ready_.push_back(key);
      if (--outstanding_ == 0) idle_.notify_all();
    }
    --threads_;
  }

  std::mutex mu_;
  std::condition_variable idle_;
  std::map<std::string, std::deque<std::function<void()>>> pending_;
  std::set<std::string> running_;
  std::deque<std::string> ready_;
  std::size_t threads_ = 0;
  std::size_t busy_ = 0;
  std::size_t outstanding_ = 0;
};

// Never destroyed: detached workers may still be leaving at exit.
ChangeQueue& change_queue() {
  static auto* queue = new ChangeQueue;
  return *queue;
}

void record(std::string_view workspace_id, const std::string& relpath, FileEntry entry) {
  (void)update_sync_state(workspace_id, [&](SyncState& s) { s.files[relpath] = std::move(entry); });
}

// The end of one attempt: done (applied or nothing to do) or failed.
using Attempt = base::Status;

Attempt apply_deletion(const RealtimeChange& c, const fs::path& folder, const fs::path& local) {
  SyncWriteSection section;
  if (!section.allowed()) return {};
  std::error_code ec;
  const bool removed = fs::remove(local, ec);
  if (ec) return base::Error("rm " + local.string(), base::Error(ec.message()));
  if (!removed) return {};
  remove_empty_parents(folder, local.parent_path());
  record(c.workspace_id, c.relpath,
         FileEntry{.fingerprint = {}, .status = FileStatus::Deleted, .updated_at_ms = c.updated_at_ms});
  SYNC_CHANGE_COUNTER.fetch_add(1);
  base::diag(kTag, "applied delete: {}", c.relpath);
  return {};
}

// Whether the local copy is the one sync last recorded, i.e. holds no edit
// of this machine that the upload has yet to send.
bool is_synced_copy(const std::optional<FileEntry>& entry, const std::optional<std::string>& fp) {
  return entry && entry->status == FileStatus::Local && fp && entry->fingerprint == *fp;
}

void keep_local(const RealtimeChange& c) {
  base::diag(kTag, "conflict on {}: changed here since it was synced; the local copy stays and "
                   "goes up", c.relpath);
  call_hook(&RealtimeWorkerHooks::mark_dirty, c.workspace_id);
}

Attempt download(const RealtimeChange& c, const fs::path& local) {
  // The row may be this machine's own upload, broadcast before the report's
  // reply came back with its stamp: wait for the stamp, which tells.
  (void)wait_own_report(c.workspace_id, c.relpath, kOwnReportWaitMs);
  const SyncState state = load_sync_state(c.workspace_id);
  std::optional<FileEntry> entry;
  if (auto it = state.files.find(c.relpath); it != state.files.end()) entry = it->second;
  const auto fp = fingerprint_of(local);
  const bool present = base::exists_no_follow(local);
  if (present) {
    if (!is_synced_copy(entry, fp)) {
      // Never synced or edited since: a download would lose the edit.
      keep_local(c);
      return {};
    }
    const bool same_size = c.size && fingerprint_size(*fp) == *c.size;
    if (c.updated_at_ms && entry->updated_at_ms) {
      // Both stamped: only a later row is news, whatever its size.
      if (*c.updated_at_ms <= *entry->updated_at_ms) return {};
    } else if (same_size && !c.updated_at_ms) {
      return {};
    }
    // A stamped row for a copy whose upload's stamp the backend never told
    // is fetched once, as the pull does: only the bytes tell whose it is.
  }
  // Checked again just before the rename: an edit or a deletion made during
  // the download wins too.
  const ReplaceCheck may_replace =
      replaces_only(c.relpath, present ? std::optional(entry->fingerprint) : std::nullopt);
  auto fetch = [&](const std::string& url) -> base::Status {
    SyncWriteSection section;
    if (!section.allowed()) return base::Error("signed out");
    ActiveTransfer transfer;
    return curl_download_file(url, local, may_replace);
  };
  base::Status got = base::Error("no address");
  if (c.download_url) got = fetch(*c.download_url);
  if (!got.ok() && got.error().message() != kKeptLocalFile) {
    auto addresses = presign_downloads(c.workspace_id, {c.relpath});
    if (!addresses.ok()) return addresses.error();
    auto found = std::ranges::find(*addresses, c.relpath, &PresignGet::relpath);
    if (found == addresses->end()) return {};
    got = fetch(found->url);
  }
  if (!got.ok()) {
    if (got.error().message() != kKeptLocalFile) return got;
    keep_local(c);
    return {};
  }
  SyncWriteSection section;
  if (!section.allowed()) return {};
  if (auto now = fingerprint_of(local))
    record(c.workspace_id, c.relpath,
           FileEntry{.fingerprint = *now, .status = FileStatus::Local, .updated_at_ms = c.updated_at_ms});
  SYNC_CHANGE_COUNTER.fetch_add(1);
  base::diag(kTag, "applied pull: {}", c.relpath);
  return {};
}

// Nothing when the change has ended (applied or not needed).
Attempt attempt(const RealtimeChange& c) {
  if (!load_session() || !is_syncable_relpath(c.relpath)) return {};
  auto support = app_support_dir();
  if (!support.ok()) return support.error();
  const fs::path folder = *support / "workspaces" / c.workspace_id;
  const auto local = join_relpath(folder, c.relpath);
  if (!local) return {};
  if (c.deleted) return apply_deletion(c, folder, *local);
  if (is_media_relpath(c.relpath)) return {};
  // Deleted here a moment ago: the row may be an upload racing the delete.
  if (is_tombstoned(c.relpath, active_tombstones())) {
    base::diag(kTag, "skipped tombstoned {}", c.relpath);
    return {};
  }
  return download(c, *local);
}

}  // namespace

void apply_realtime_change(const RealtimeChange& change) {
  const RealtimeTiming timing = realtime_timing();
  for (int n = 1;; ++n) {
    // Signing out (begun or done) drops the change without a word.
    if (SYNC_SIGNED_OUT.load() || !load_session()) return;
    auto result = attempt(change);
    if (result.ok()) return;
    if (n >= timing.attempts) {
      base::diag(kTag, "apply change gave up for {}: {}", change.relpath, result.error().chain());
      return;
    }
    base::clock().sleep_ms(timing.retry_pause_ms);
  }
}

void handle_realtime_change(const base::json::Json& message, std::string_view workspace_id) {
  auto order = read_change(message, workspace_id);
  if (std::holds_alternative<Reconcile>(order)) return spawn_reconcile();
  if (auto* none = std::get_if<NoChange>(&order)) {
    if (!none->why.empty()) base::diag(kTag, "ignored change: {}", none->why);
    return;
  }
  auto change = std::get<RealtimeChange>(std::move(order));
  std::string key = change.workspace_id + "/" + change.relpath;
  change_queue().post(std::move(key), [change = std::move(change)] { apply_realtime_change(change); });
}

void reconcile_current_workspace() {
  const std::string workspace = current_workspace_id();
  if (PULL_IN_PROGRESS.load()) call_hook(&RealtimeWorkerHooks::request_pull, workspace);
  if (auto pulled = pull_workspace(workspace); !pulled.ok())
    base::diag(kTag, "reconcile err: {}", pulled.error().chain());
}

void spawn_reconcile() { change_queue().detached(reconcile_current_workspace); }

void set_realtime_worker_hooks(RealtimeWorkerHooks hooks) {
  std::lock_guard lock(hooks_mu);
  worker_hooks = std::move(hooks);
}

bool wait_realtime_work_idle(std::int64_t bound_ms) { return change_queue().wait_idle(bound_ms); }

}  // namespace tv
