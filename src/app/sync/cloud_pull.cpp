#include "app/sync/cloud_pull.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "app/local_logs.h"
#include "app/session.h"
#include "app/sync/bounded_workers.h"
#include "app/sync/folder_walk.h"
#include "app/sync/own_reports.h"
#include "app/sync/relpaths.h"
#include "app/sync/sign_out_stop.h"
#include "app/sync/sync_flags.h"
#include "app/sync/sync_state.h"
#include "app/sync/sync_status.h"
#include "app/sync/tombstones.h"
#include "app/sync/transfers.h"
#include "app/workspaces.h"
#include "base/clock.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/mtime.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBatchFiles = 100;
constexpr std::size_t kMaxWorkers = 30;
constexpr std::string_view kDeleteDetail =
    "sync_files row tombstoned (deleted_at set, on this or another device) \u2192 removing local "
    "copy to mirror";

// Releases the pull flag on every exit.
struct PullFlagHeld {
  PullFlagHeld() = default;
  ~PullFlagHeld() { PULL_IN_PROGRESS.store(false); }
  PullFlagHeld(const PullFlagHeld&) = delete;
  PullFlagHeld& operator=(const PullFlagHeld&) = delete;
};

struct Downloaded {
  const PullItem* item;
  base::Status status;
};

}  // namespace

base::Result<PullPlan> plan_pull(std::string_view workspace_id, const fs::path& folder) {
  // The deletions' cursor first: a workspace seen for the first time (a
  // restore, a discovered one) takes its cursor now, before the rows are
  // read, so a deletion made while they travel is still newer than it.
  const std::int64_t cursor = load_sync_state(workspace_id).tombstone_cursor_ms;
  auto rows = fetch_sync_rows(workspace_id);
  if (!rows.ok()) return rows.error();
  std::map<std::string, struct stat> local;
  const bool whole =
      walk_syncable_files(folder, [&](std::string relpath, const fs::path&, const struct stat& st) {
        local.emplace(std::move(relpath), st);
      });
  // A file not seen would be planned as missing here and fetched.
  if (!whole) return base::Error("could not read the whole workspace folder");
  // The files are judged by the state as it is once the rows came: our own
  // uploads' reports may have ended while they travelled, their stamps
  // written meanwhile. Read in this order (the reports still on their way,
  // then the state), a row of our own upload is either still listed or
  // stamped; a state read before the rows would call it unstamped and fetch
  // our own upload back.
  const std::set<std::string> reporting = own_reports_in_flight(workspace_id);
  const SyncState state = load_sync_state(workspace_id);
  const auto tombstones = active_tombstones();
  PullPlan plan;
  for (const auto& row : *rows) {
    if (row.deleted) {
      plan.newest_deletion_ms = std::max(plan.newest_deletion_ms, row.updated_at_ms);
      auto entry = state.files.find(row.relpath);
      if (row.updated_at_ms > cursor && entry != state.files.end() &&
          entry->second.status != FileStatus::Deleted)
        plan.to_delete.push_back(row);
      continue;
    }
    ++plan.cloud_rows;
    if (is_tombstoned(row.relpath, tombstones) || is_media_relpath(row.relpath)) continue;
    PullItem item{row.relpath, row.size, row.updated_at_ms, std::nullopt};
    auto file = local.find(row.relpath);
    if (file == local.end()) {
      plan.to_pull.push_back(std::move(item));
      continue;
    }
    auto entry = state.files.find(row.relpath);
    const bool synced_copy = entry != state.files.end() &&
                             entry->second.status == FileStatus::Local &&
                             entry->second.fingerprint == file_fingerprint(file->second);
    if (!synced_copy) {
      // Changed here since it was synced, or never synced: the upload sends
      // it; a download would lose the edit.
      ++plan.already_current;
      continue;
    }
    item.replaces = entry->second.fingerprint;
    const auto size = static_cast<std::uint64_t>(file->second.st_size);
    const auto& stamp = entry->second.updated_at_ms;
    if (stamp) {
      if (row.updated_at_ms > *stamp)
        plan.to_pull.push_back(std::move(item));
      else
        ++plan.already_current;
    } else if (reporting.contains(row.relpath)) {
      // Our own upload, whose stamp the report's reply is about to record.
      ++plan.already_current;
    } else if (size != row.size && base::mtime_ms(file->second) >= row.updated_at_ms) {
      // A row older than this copy: our own report of it has not landed.
      ++plan.already_current;
    } else {
      // The backend never told this upload's stamp (its report was refused
      // or retried later, or another machine's upload landed after ours):
      // only the bytes tell whose the row is. The copy here is the synced
      // one, so fetching the row's bytes loses nothing, and its stamp is
      // known from then on.
      plan.to_pull.push_back(std::move(item));
    }
  }
  if (!plan.to_pull.empty() || !plan.to_delete.empty())
    base::diag("sync",
               "plan_pull {}: cloud={} objects, state={} synced, local={} present, to_pull={}, "
               "to_delete={}",
               workspace_id, plan.cloud_rows, state.files.size(), local.size(),
               plan.to_pull.size(), plan.to_delete.size());
  return plan;
}

base::Result<std::size_t> pull_files(std::string_view workspace_id, const fs::path& folder,
                                     const std::vector<PullItem>& items) {
  SYNC_STATUS.files_done.store(0);
  SYNC_STATUS.bytes_done.store(0);
  std::uint64_t bytes = 0;
  for (const auto& item : items) bytes += item.size;
  SYNC_STATUS.files_total.store(items.size());
  SYNC_STATUS.bytes_total.store(bytes);
  if (items.empty()) return std::size_t{0};
  std::size_t downloaded = 0;
  for (std::size_t from = 0; from < items.size(); from += kBatchFiles) {
    const std::size_t to = std::min(items.size(), from + kBatchFiles);
    std::vector<std::string> relpaths;
    for (std::size_t i = from; i < to; ++i) relpaths.push_back(items[i].relpath);
    auto addresses = presign_downloads(workspace_id, relpaths);
    if (!addresses.ok()) return addresses.error();
    std::map<std::string, std::string> url_of;
    for (const auto& a : *addresses) url_of[a.relpath] = a.url;
    std::vector<std::pair<const PullItem*, std::string>> jobs;
    for (std::size_t i = from; i < to; ++i) {
      auto url = url_of.find(items[i].relpath);
      if (url == url_of.end()) {
        base::diag("sync", "no presign-get for {}", items[i].relpath);
        continue;
      }
      jobs.emplace_back(&items[i], url->second);
    }
    std::mutex mu;
    std::vector<Downloaded> results;
    run_bounded(jobs.size(), kMaxWorkers, [&](std::size_t i) {
      const PullItem& item = *jobs[i].first;
      const fs::path dest = *join_relpath(folder, item.relpath);
      auto status =
          curl_download_file(jobs[i].second, dest, replaces_only(item.relpath, item.replaces));
      if (!status.ok() && status.error().message() == kKeptLocalFile)
        base::diag("sync", "conflict on {}: changed or deleted here since the pull was planned; "
                           "the local copy stays as it is", item.relpath);
      std::lock_guard lock(mu);
      results.push_back({&item, std::move(status)});
    });

    SyncWriteSection section;
    if (!section.allowed()) break;
    (void)update_sync_state(workspace_id, [&](SyncState& state) {
      for (const auto& r : results) {
        if (!r.status.ok()) {
          base::diag("sync", "download failed for {}: {}", r.item->relpath, r.status.error().message());
          continue;
        }
        if (auto fp = fingerprint_of(*join_relpath(folder, r.item->relpath)))
          state.files[r.item->relpath] = FileEntry{
              .fingerprint = *fp, .status = FileStatus::Local, .updated_at_ms = r.item->updated_at_ms};
        ++downloaded;
        SYNC_STATUS.files_done.fetch_add(1);
        SYNC_STATUS.bytes_done.fetch_add(r.item->size);
      }
    });
    if (downloaded > 0) SYNC_CHANGE_COUNTER.fetch_add(1);
  }
  return downloaded;
}

std::size_t apply_remote_deletions(std::string_view workspace_id, const fs::path& folder,
                                   const PullPlan& plan) {
  SyncWriteSection section;
  if (!section.allowed()) return 0;
  std::size_t removed = 0;
  // The cursor may pass a deletion only once it is mirrored; a failed one
  // keeps it below, so the next pull tries again.
  std::int64_t cursor_limit = plan.newest_deletion_ms;
  (void)update_sync_state(workspace_id, [&](SyncState& state) {
    for (const auto& row : plan.to_delete) {
      const fs::path path = *join_relpath(folder, row.relpath);
      std::error_code ec;
      const bool gone = fs::remove(path, ec);
      if (ec) {
        base::diag("sync", "local delete failed for {}: {}", row.relpath, ec.message());
        cursor_limit = std::min(cursor_limit, row.updated_at_ms - 1);
        continue;
      }
      if (gone) {
        ++removed;
        record_deletion_audit("pull_delete_local", workspace_id, row.relpath, kDeleteDetail);
        remove_empty_parents(folder, path.parent_path());
      }
      state.files[row.relpath] =
          FileEntry{.fingerprint = {}, .status = FileStatus::Deleted, .updated_at_ms = row.updated_at_ms};
    }
    state.tombstone_cursor_ms = std::max(state.tombstone_cursor_ms, cursor_limit);
  });
  return removed;
}

base::Result<std::size_t> pull_workspace(std::string_view workspace_id) {
  if (!load_session() || !is_workspace_id(workspace_id)) return std::size_t{0};
  auto support = app_support_dir();
  if (!support.ok()) return support.error();
  const fs::path folder = *support / "workspaces" / std::string(workspace_id);
  if (!base::exists_quietly(folder)) return std::size_t{0};
  // Taken before planning: a plan made beside another pull could bring back
  // what that one deletes.
  bool expected = false;
  if (!PULL_IN_PROGRESS.compare_exchange_strong(expected, true)) return std::size_t{0};
  PullFlagHeld held;
  ActiveTransfer transfer;
  auto plan = plan_pull(workspace_id, folder);
  if (!plan.ok()) return plan.error();
  const bool moves_cursor = plan->newest_deletion_ms > load_sync_state(workspace_id).tombstone_cursor_ms;
  if (plan->to_pull.empty() && plan->to_delete.empty() && !moves_cursor) return std::size_t{0};
  SYNC_STATUS.set_phase(SyncPhase::Pulling);
  auto pulled = pull_files(workspace_id, folder, plan->to_pull);
  const std::size_t removed = apply_remote_deletions(workspace_id, folder, *plan);
  if (removed > 0) SYNC_CHANGE_COUNTER.fetch_add(1);
  if (!pulled.ok()) {
    set_sync_message("sync pull failed: " + pulled.error().message());
    return pulled.error();
  }
  finish_sync_pass();
  if (*pulled > 0 || removed > 0)
    base::diag("sync", "poll: pulled {} file(s), deleted {} for {}", *pulled, removed, workspace_id);
  return pulled;
}

void remove_empty_parents(const fs::path& root, const fs::path& start) {
  const fs::path top = root.lexically_normal();
  fs::path dir = start.lexically_normal();
  auto inside = [&](const fs::path& p) {
    auto rel = p.lexically_relative(top);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
  };
  while (inside(dir)) {
    std::error_code ec;
    if (!fs::remove(dir, ec) || ec) return;
    dir = dir.parent_path();
  }
}

}  // namespace tv
