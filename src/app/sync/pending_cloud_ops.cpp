/*
 * Keeps cloud operations in a JSON file until the backend accepts them. Changes to the file go
 * through update_pending, which reads, changes and saves it under a path lock.
 * retry_pending_cloud_ops works from a snapshot, sends without holding that lock, and then removes
 * only what was accepted from the file as it stands by then. Reports need one more step: the
 * stamps in the reply are copied into the sync state while the relpaths are still listed as this
 * machine's own.
 */
#include "app/sync/pending_cloud_ops.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "app/record_file.h"
#include "app/sync/cloud_delete.h"
#include "app/sync/own_reports.h"
#include "app/sync/sign_out_stop.h"
#include "app/sync/sync_state.h"
#include "app/sync/tombstones.h"
#include "app/workspaces.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/json_last_key_wins.h"

namespace tv {

namespace fs = std::filesystem;

void read_json(const base::json::Obj& o, PendingPrefixDelete& d) {
  o.req("workspace_uuid", d.workspace_uuid);
  o.req("prefixes", d.prefixes);
}

void write_json(base::json::Writer& w, const PendingPrefixDelete& d) {
  w.begin_object()
      .field("prefixes", d.prefixes)
      .field("workspace_uuid", d.workspace_uuid)
      .end_object();
}

void read_json(const base::json::Obj& o, PendingReport& r) {
  o.req("workspace_uuid", r.workspace_uuid);
  o.req("files", r.files);
}

void write_json(base::json::Writer& w, const PendingReport& r) {
  w.begin_object().field("files", r.files).field("workspace_uuid", r.workspace_uuid).end_object();
}

// The lists are read as optional, while the fields inside an item are required, so an incomplete
// item makes the whole text fail to parse.
void read_json(const base::json::Obj& o, PendingCloudOps& ops) {
  o.opt("prefix_deletes", ops.prefix_deletes);
  o.opt("reports", ops.reports);
  o.opt("workspace_deletes", ops.workspace_deletes);
}

void write_json(base::json::Writer& w, const PendingCloudOps& ops) {
  w.begin_object()
      .field("prefix_deletes", ops.prefix_deletes)
      .field("reports", ops.reports)
      .field("workspace_deletes", ops.workspace_deletes)
      .end_object();
}

namespace {

// Creates the folder as well, so that the lock and the save have a place to work in.
base::Result<fs::path> pending_path() {
  auto support = app_support_dir();
  if (!support.ok()) return support.error();
  const fs::path dir = *support / "workspace-sync";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return base::Error::from_errno("mkdir " + dir.string(), ec.value());
  return dir / "pending.json";
}

// The caller must hold the lock on this path. Missing and unreadable text both give an empty set
// of operations.
PendingCloudOps load_locked(const fs::path& path) {
  auto text = base::read_file(path);
  if (!text.ok()) return {};
  return parse_pending_cloud_ops(*text).value_or(PendingCloudOps{});
}

// Errors are dropped: when the path or the save fails, the operation is simply not recorded. The
// change runs under the file lock, so it must not call anything that takes the same lock, such as
// load_pending_cloud_ops.
void update_pending(const std::function<void(PendingCloudOps&)>& change) {
  auto path = pending_path();
  if (!path.ok()) return;
  auto lock = base::lock_path(*path);
  PendingCloudOps ops = load_locked(*path);
  const PendingCloudOps before = ops;
  change(ops);
  // A repeat that add_once ignored, or a removal that found nothing, costs no write.
  if (ops == before) return;
  (void)save_record_file(*path, pending_cloud_ops_text(ops), [](std::string_view stored) {
    return parse_pending_cloud_ops(stored).has_value();
  });
}

// Compares whole items, so two prefix deletions for one workspace with different prefixes are both
// kept.
template <class T>
void add_once(std::vector<T>& items, T item) {
  if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(std::move(item));
}

template <class T>
void remove_all(std::vector<T>& items, const std::vector<T>& done) {
  std::erase_if(items, [&](const T& item) {
    return std::find(done.begin(), done.end(), item) != done.end();
  });
}

// A report sent again answers with the stamps of the rows it made. Without
// them the synced copies would look older than their rows, and the next pull
// would fetch this machine's own uploads back (and call every one edited
// meanwhile a conflict). The backend tells a stamp only for a row whose
// object this sign-in put, which is the upload the entry records.
void adopt_retried_report_stamps(const std::string& workspace_id, const RowStamps& stamps) {
  if (stamps.empty()) return;
  SyncWriteSection section;
  if (!section.allowed()) return;
  (void)update_sync_state(workspace_id, [&](SyncState& state) {
    for (const auto& [relpath, stamp] : stamps) {
      auto entry = state.files.find(relpath);
      if (entry == state.files.end()) continue;
      FileEntry& e = entry->second;
      // Fills in a missing stamp only. An entry that already has one, or whose file is no longer
      // local, keeps what a later step recorded.
      if (e.status == FileStatus::Local && !e.updated_at_ms) e.updated_at_ms = stamp;
    }
  });
}

bool send_pending_report(const PendingReport& r) {
  std::vector<std::string> relpaths;
  for (const auto& f : r.files) relpaths.push_back(f.relpath);
  // Until the stamps are in, the new rows are our own: a pull or a realtime
  // change running meanwhile leaves them alone.
  OwnReportsInFlight in_flight(r.workspace_uuid, std::move(relpaths));
  auto stamps = send_sync_upsert(r.workspace_uuid, r.files);
  // No value means the report was not accepted and stays in the file; an empty set of stamps still
  // counts as accepted.
  if (!stamps) return false;
  adopt_retried_report_stamps(r.workspace_uuid, *stamps);
  return true;
}

}  // namespace

std::string pending_cloud_ops_text(const PendingCloudOps& ops) {
  return base::json::to_pretty(ops);
}

std::optional<PendingCloudOps> parse_pending_cloud_ops(std::string_view text) {
  auto value = base::json::parse_last_key_wins(text);
  if (!value.ok()) return std::nullopt;
  auto ops = base::json::from_json<PendingCloudOps>(*value);
  if (!ops.ok()) return std::nullopt;
  return std::move(ops).value();
}

// Takes the file lock, so it must not be called from a change passed to update_pending.
PendingCloudOps load_pending_cloud_ops() {
  auto path = pending_path();
  if (!path.ok()) return {};
  auto lock = base::lock_path(*path);
  return load_locked(*path);
}

void queue_prefix_delete(std::string_view workspace_id, const std::vector<std::string>& prefixes) {
  update_pending([&](PendingCloudOps& ops) {
    add_once(ops.prefix_deletes, PendingPrefixDelete{std::string(workspace_id), prefixes});
  });
}

void queue_refused_report(std::string_view workspace_id, const std::vector<SyncReportItem>& files) {
  update_pending([&](PendingCloudOps& ops) {
    add_once(ops.reports, PendingReport{std::string(workspace_id), files});
  });
}

void queue_cloud_workspace_delete(std::string workspace_id) {
  // Recorded before the attempt, so the deletion still waits in the file if the process ends
  // during the send. The id is copied here because the thread takes the original.
  update_pending([&](PendingCloudOps& ops) { add_once(ops.workspace_deletes, workspace_id); });
  // The thread owns its id, as this function has returned by the time it may be used.
  std::thread([id = std::move(workspace_id)] {
    if (!send_workspace_delete(id)) return;
    update_pending([&](PendingCloudOps& ops) { std::erase(ops.workspace_deletes, id); });
  }).detach();
}

// Reads the file on each call, so the answer follows the latest saved state.
bool is_pending_workspace_delete(std::string_view workspace_id) {
  const auto waiting = load_pending_cloud_ops().workspace_deletes;
  return std::find(waiting.begin(), waiting.end(), workspace_id) != waiting.end();
}

void retry_pending_cloud_ops() {
  const PendingCloudOps waiting = load_pending_cloud_ops();
  if (waiting.empty()) return;
  // Collects the accepted operations so that the file is rewritten at most once, after all the
  // sends. If the process ends before that, they remain waiting and are sent again.
  PendingCloudOps done;
  for (const auto& d : waiting.prefix_deletes) {
    if (send_prefix_delete(d.workspace_uuid, d.prefixes)) {
      done.prefix_deletes.push_back(d);
      continue;
    }
    // Until the cloud has dropped them, a pull must not bring them back.
    for (const auto& prefix : d.prefixes) add_tombstone(prefix);
  }
  for (const auto& r : waiting.reports)
    if (send_pending_report(r)) done.reports.push_back(r);
  for (const auto& id : waiting.workspace_deletes)
    if (send_workspace_delete(id)) done.workspace_deletes.push_back(id);
  if (done.empty()) return;
  // Works on a fresh read of the file. If A and B were waiting, A was accepted and C was queued
  // during the sends, then B and C remain.
  update_pending([&](PendingCloudOps& ops) {
    remove_all(ops.prefix_deletes, done.prefix_deletes);
    remove_all(ops.reports, done.reports);
    remove_all(ops.workspace_deletes, done.workspace_deletes);
  });
}

}  // namespace tv
