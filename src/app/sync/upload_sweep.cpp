#include "app/sync/upload_sweep.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "app/backend/online.h"
#include "app/local_logs.h"
#include "app/session.h"
#include "app/sync/bounded_workers.h"
#include "app/sync/cloud_api.h"
#include "app/sync/folder_walk.h"
#include "app/sync/own_reports.h"
#include "app/sync/pending_cloud_ops.h"
#include "app/sync/row_reports.h"
#include "app/sync/sign_out_stop.h"
#include "app/sync/sync_flags.h"
#include "app/sync/sync_state.h"
#include "app/sync/sync_status.h"
#include "app/sync/tombstones.h"
#include "app/sync/transfers.h"
#include "app/workspaces.h"
#include "base/clock.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/log.h"
#include "base/unicode.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBatchFiles = 100;
constexpr std::size_t kMaxWorkers = 12;
constexpr std::string_view kOrphanDetail =
    "Local entry in sync-state, missing on disk \u2014 NOT mirrored to cloud (sync is "
    "upload-only; deletes are explicit-user-action only)";

// Never destroyed, as every state below that sync's detached threads reach:
// a pass still running while the process exits must not meet a destroyed one.
std::mutex hooks_mu;
ImportRunningCheck& import_running = *new ImportRunningCheck;
std::function<void()>& after_upload_pass = *new std::function<void()>;

struct Candidate {
  std::string relpath;
  std::uint64_t size = 0;
  fs::path path;
};

struct Walk {
  std::set<std::string> on_disk;
  std::vector<Candidate> candidates;
  std::uint64_t unchanged_files = 0;
  std::uint64_t unchanged_bytes = 0;
  std::uint64_t total_bytes = 0;
  // False when part of the folder could not be read: the files not seen are
  // neither missing nor sent.
  bool whole = true;
};

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::set<std::string> held_videos(const fs::path& folder) {
  ImportRunningCheck check;
  {
    std::lock_guard lock(hooks_mu);
    check = import_running;
  }
  std::set<std::string> held;
  if (!check) return held;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder / "original-videos", ec)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory(ec) || !base::text::is_valid_utf8(name)) continue;
    // An import copies the video in before it writes the record, and a failed
    // one removes the folder: a folder without its record is one still
    // copying, whose partial file must not go up.
    if (!base::exists_quietly(entry.path() / "info.json") || check(entry.path()))
      held.insert(name);
  }
  return held;
}

// The held videos as the user knows them: each one's title from its record,
// its folder's name when it has none yet.
std::string held_titles(const fs::path& folder, const std::set<std::string>& held) {
  std::string titles;
  for (const std::string& name : held) {
    std::string title = name;
    if (auto bytes = base::read_file(folder / "original-videos" / name / "info.json")) {
      auto record = base::json::parse(*bytes);
      if (record && record->is_object())
        if (auto t = record->find("title"); t != record->end() && t->is_string() && !t->get_ref<const std::string&>().empty())
          title = t->get<std::string>();
    }
    titles += (titles.empty() ? "" : ", ") + title;
  }
  return titles;
}

bool is_held(std::string_view relpath, const std::set<std::string>& held) {
  const auto first = relpath.find('/');
  if (first == std::string_view::npos) return false;
  const auto top = relpath.substr(0, first);
  if (top != "clips" && top != "original-videos") return false;
  const auto rest = relpath.substr(first + 1);
  return held.contains(std::string(rest.substr(0, rest.find('/'))));
}

Walk walk_folder(const fs::path& folder, const SyncState& state,
                 const std::set<std::string>& held) {
  Walk walk;
  walk.whole = walk_syncable_files(folder, [&](std::string relpath, const fs::path& path,
                                               const struct stat& st) {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    walk.on_disk.insert(relpath);
    walk.total_bytes = saturating_add(walk.total_bytes, size);
    auto entry = state.files.find(relpath);
    if (entry != state.files.end() && entry->second.status == FileStatus::Local &&
        entry->second.fingerprint == file_fingerprint(st)) {
      ++walk.unchanged_files;
      walk.unchanged_bytes = saturating_add(walk.unchanged_bytes, size);
      return;
    }
    if (is_held(relpath, held)) return;
    walk.candidates.push_back({std::move(relpath), size, path});
  });
  return walk;
}

// A missing file is audited once per run, not at every pass.
void audit_orphans(std::string_view workspace_id, const SyncState& state,
                   const std::set<std::string>& on_disk) {
  static std::mutex mu;
  static auto& audited = *new std::set<std::string>;
  for (const auto& [relpath, entry] : state.files) {
    if (entry.status != FileStatus::Local || on_disk.contains(relpath)) continue;
    {
      std::lock_guard lock(mu);
      if (!audited.insert(std::string(workspace_id) + "/" + relpath).second) continue;
    }
    record_deletion_audit("orphan_local_no_action", workspace_id, relpath, kOrphanDetail);
  }
}

struct Outcome {
  const Candidate* candidate;
  base::Result<UploadSent> sent;
};

// The uploads of a pass that did not go up, and why the first did not.
struct FailedUploads {
  std::size_t count = 0;
  std::string first;
};

// Runs the jobs on at most kMaxWorkers threads and waits for all of them.
// The first file that goes up after the storage failed shows the pass as a
// running one again.
std::vector<Outcome> upload_all(std::string_view workspace_id,
                                const std::vector<std::pair<const Candidate*, UploadJob>>& jobs) {
  std::vector<Outcome> outcomes;
  std::mutex mu;
  run_bounded(jobs.size(), kMaxWorkers, [&](std::size_t i) {
    auto sent = curl_put_upload(jobs[i].second);
    std::lock_guard lock(mu);
    outcomes.push_back({jobs[i].first, std::move(sent)});
    if (!outcomes.back().sent.ok()) return;
    SYNC_STATUS.files_done.fetch_add(1);
    if (uploads_failing() && note_uploads_through(workspace_id))
      SYNC_STATUS.set_phase(SyncPhase::Uploading);
  });
  return outcomes;
}

using Uploaded = std::vector<std::pair<std::string, UploadSent>>;

// The files that went up and are still as they were sent. A file edited,
// removed or deleted here while it went up is left out: the next pass sends
// it (or nothing) again.
Uploaded unchanged_uploads(const std::vector<Outcome>& outcomes, bool& complete,
                           FailedUploads& failed) {
  const auto tombstones = active_tombstones();
  Uploaded unchanged;
  for (const auto& o : outcomes) {
    if (!o.sent.ok()) {
      base::diag("sync", "upload failed for {}: {}", o.candidate->relpath,
                 o.sent.error().message());
      complete = false;
      if (failed.count++ == 0) {
        const std::string& why = o.sent.error().message();
        failed.first = why.substr(0, why.find('\n'));
      }
      continue;
    }
    if (is_tombstoned(o.candidate->relpath, tombstones)) continue;
    if (fingerprint_of(o.candidate->path) != o.sent->fingerprint) {
      complete = false;
      continue;
    }
    unchanged.emplace_back(o.candidate->relpath, *o.sent);
  }
  return unchanged;
}

// Records the uploads as synced and gives the report for them.
std::vector<SyncReportItem> record_uploads(std::string_view workspace_id, const Uploaded& uploaded) {
  std::vector<SyncReportItem> report;
  SyncWriteSection section;
  if (uploaded.empty() || !section.allowed()) return report;
  // A fresh load under the file's lock: pulls and fetches that wrote
  // meanwhile keep their entries.
  (void)update_sync_state(workspace_id, [&](SyncState& state) {
    for (const auto& [relpath, sent] : uploaded) {
      // The row's stamp follows with the report's reply.
      state.files[relpath] = FileEntry{.fingerprint = sent.fingerprint,
                                       .status = FileStatus::Local,
                                       .updated_at_ms = std::nullopt};
      report.push_back({relpath, sent.size});
    }
  });
  return report;
}

// Gives each upload the stamp of the row its report made, unless the copy
// changed meanwhile (a later edit, or a pull of another machine's newer row).
void adopt_row_stamps(std::string_view workspace_id, const Uploaded& uploaded,
                      const RowStamps& stamps) {
  if (stamps.empty()) return;
  SyncWriteSection section;
  if (!section.allowed()) return;
  (void)update_sync_state(workspace_id, [&](SyncState& state) {
    for (const auto& [relpath, sent] : uploaded) {
      auto stamp = stamps.find(relpath);
      auto entry = state.files.find(relpath);
      if (stamp == stamps.end() || entry == state.files.end()) continue;
      FileEntry& e = entry->second;
      if (e.status != FileStatus::Local || e.fingerprint != sent.fingerprint) continue;
      if (!e.updated_at_ms || *e.updated_at_ms < stamp->second) e.updated_at_ms = stamp->second;
    }
  });
}

// Uploads the batch's jobs, records them and reports them. From the record
// until the reply's stamps are in, the relpaths are listed as our own
// reports in flight, so neither a pull nor a realtime change takes the new
// row for someone else's and downloads it back.
void upload_and_report(std::string_view workspace_id,
                       const std::vector<std::pair<const Candidate*, UploadJob>>& jobs,
                       bool& complete, FailedUploads& failed) {
  const Uploaded uploaded = unchanged_uploads(upload_all(workspace_id, jobs), complete, failed);
  std::vector<std::string> relpaths;
  for (const auto& u : uploaded) relpaths.push_back(u.first);
  OwnReportsInFlight in_flight(std::string(workspace_id), std::move(relpaths));
  const auto report = record_uploads(workspace_id, uploaded);
  adopt_row_stamps(workspace_id, uploaded, report_sync_upsert(workspace_id, report));
}

}  // namespace

void set_import_running_check(ImportRunningCheck check) {
  std::lock_guard lock(hooks_mu);
  import_running = std::move(check);
}

std::uint64_t files_not_in_cloud() {
  auto support = app_support_dir();
  if (!support) return 0;
  struct Waiting {
    std::set<std::string> relpaths;
    bool whole = true;
  };
  std::map<std::string, Waiting> by_workspace;
  for (const std::string& id : workspace_ids_on_disk()) {
    const Walk walk = walk_folder(*support / "workspaces" / id, load_sync_state(id), {});
    Waiting& w = by_workspace[id];
    w.whole = walk.whole;
    for (const Candidate& c : walk.candidates) w.relpaths.insert(c.relpath);
    // Read after the walk, in the order a pass moves a file along: recorded
    // as sent (no longer a candidate) while its report is listed in flight,
    // and queued before that listing ends when the report is refused.
    for (const std::string& relpath : own_reports_in_flight(id)) w.relpaths.insert(relpath);
  }
  // The queue of refused reports is read once, after every workspace's
  // walk and listing: still after each, as the order above asks.
  for (const PendingReport& report : load_pending_cloud_ops().reports)
    if (auto it = by_workspace.find(report.workspace_uuid); it != by_workspace.end())
      for (const SyncReportItem& file : report.files) it->second.relpaths.insert(file.relpath);
  std::uint64_t count = 0;
  for (const auto& [id, w] : by_workspace) {
    count += w.relpaths.size();
    // Files the walk could not see may be unsent too: the count is at least
    // one, so that a log-out asks before deleting them.
    if (!w.whole && w.relpaths.empty()) ++count;
  }
  return count;
}

void set_after_upload_pass(std::function<void()> hook) {
  std::lock_guard lock(hooks_mu);
  after_upload_pass = std::move(hook);
}

namespace {

// The pass's files not sent wait on the storage, for `why`.
void note_files_waiting(std::string_view workspace_id, std::string_view why) {
  const std::uint64_t waiting = files_remaining(sync_status_snapshot());
  note_upload_failure(workspace_id, fmt::format("sync failed: {} {} waiting: {}", waiting,
                                                waiting == 1 ? "file" : "files", why));
}

}  // namespace

base::Result<SweepOutcome> upload_sweep(std::string_view workspace_id, const fs::path& folder) {
  if (PULL_IN_PROGRESS.load() || SYNC_SIGNED_OUT.load()) return SweepOutcome{.complete = false};
  if (!load_session()) return SweepOutcome{};
  // A failure of the storage stays shown until files go up again.
  if (!uploads_failing()) clear_sync_message();
  const SyncState state = load_sync_state(workspace_id);
  const std::set<std::string> held = held_videos(folder);
  if (!held.empty()) {
    std::string names;
    for (const auto& name : held) names += (names.empty() ? "\"" : ", \"") + name + "\"";
    base::diag("sync", "{}: holding uploads for still-importing video(s): {{{}}}", workspace_id,
               names);
  }
  set_sync_waiting_for(held_titles(folder, held));
  const Walk walk = walk_folder(folder, state, held);
  if (walk.whole) audit_orphans(workspace_id, state, walk.on_disk);

  SYNC_STATUS.files_total.store(walk.on_disk.size());
  SYNC_STATUS.files_done.store(std::min<std::uint64_t>(walk.unchanged_files, walk.on_disk.size()));
  SYNC_STATUS.bytes_total.store(walk.total_bytes);
  SYNC_STATUS.bytes_done.store(std::min(walk.unchanged_bytes, walk.total_bytes));
  if (walk.candidates.empty()) {
    // Nothing seen to send is not all sent when part went unseen: the status
    // stays as it is and the pass comes again.
    if (!walk.whole) return SweepOutcome{.complete = false};
    note_uploads_through(workspace_id);
    finish_sync_pass();
    return SweepOutcome{};
  }

  if (!uploads_failing()) SYNC_STATUS.set_phase(SyncPhase::Uploading);
  // A pass that ends early on an error is over too: left at Uploading, the
  // sidebar showed a sync running until some later pass finished.
  struct UploadingEnds {
    ~UploadingEnds() {
      auto uploading = static_cast<std::uint8_t>(SyncPhase::Uploading);
      const bool idle = sync_can_be_idle();
      SYNC_STATUS.phase.compare_exchange_strong(
          uploading, static_cast<std::uint8_t>(idle ? SyncPhase::Idle : SyncPhase::Offline));
    }
  } uploading_ends;
  ActiveTransfer transfer;
  const std::int64_t started = base::clock().mono_ms();
  std::uint64_t bytes = 0;
  for (const auto& c : walk.candidates) bytes = saturating_add(bytes, c.size);
  base::diag("sync", "workspace {}: {} upload(s) ({} bytes) \u2014 starting", workspace_id,
             walk.candidates.size(), bytes);

  SweepOutcome outcome;
  FailedUploads failed;
  for (std::size_t from = 0; from < walk.candidates.size(); from += kBatchFiles) {
    const std::size_t to = std::min(walk.candidates.size(), from + kBatchFiles);
    if (!load_session()) return base::Error("not signed in");
    std::vector<PresignFile> files;
    for (std::size_t i = from; i < to; ++i) {
      const auto& c = walk.candidates[i];
      files.push_back({c.relpath, c.size, content_type_for(c.relpath)});
    }
    int presign_status = 0;
    auto uploads = presign_uploads(workspace_id, files, &presign_status);
    if (!uploads.ok()) {
      // The backend answers but cannot sign: its storage is down or
      // refuses. The files wait as those of a refused upload do, counted,
      // and the status says so until a pass sends them.
      if (presign_status >= 500) note_files_waiting(workspace_id, uploads.error().message());
      return uploads.error();
    }
    std::map<std::string, const PresignUpload*> by_relpath;
    for (const auto& u : *uploads) by_relpath[u.relpath] = &u;
    std::vector<std::pair<const Candidate*, UploadJob>> jobs;
    for (std::size_t i = from; i < to; ++i) {
      const auto& c = walk.candidates[i];
      auto found = by_relpath.find(c.relpath);
      if (found == by_relpath.end()) {
        base::diag("sync", "server returned no presign for {}", c.relpath);
        outcome.complete = false;
        continue;
      }
      jobs.emplace_back(&c,
                        UploadJob{c.relpath, c.path, found->second->url, found->second->headers});
    }
    upload_and_report(workspace_id, jobs, outcome.complete, failed);
  }

  if (failed.count > 0) {
    note_files_waiting(workspace_id, failed.first);
  } else if (!walk.whole) {
    outcome.complete = false;
  } else {
    note_uploads_through(workspace_id);
    finish_sync_pass();
  }
  base::diag("sync", "workspace {}: sweep done in {}ms", workspace_id,
             base::clock().mono_ms() - started);
  std::function<void()> after;
  {
    std::lock_guard lock(hooks_mu);
    after = after_upload_pass;
  }
  if (after) after();
  return outcome;
}

}  // namespace tv
