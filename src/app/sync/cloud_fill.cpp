/*
 * Refills the disk with media that only the cloud holds, as far as the quota allows. The cheap
 * checks (quota, session, support folder) come first, then one pass over the workspaces on disk
 * gathers missing media into a single list, newest first. That list is worked through one file at
 * a time, with a running total standing in for the disk usage, and a failure costs only the file
 * concerned.
 */
#include "app/sync/cloud_fill.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/session.h"
#include "app/sync/cloud_api.h"
#include "app/sync/relpaths.h"
#include "app/sync/sign_out_stop.h"
#include "app/sync/storage_quota.h"
#include "app/sync/sync_flags.h"
#include "app/sync/sync_state.h"
#include "app/sync/tombstones.h"
#include "app/sync/transfers.h"
#include "app/workspaces.h"
#include "base/log.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

struct FillCandidate {
  std::string workspace_id;
  std::string relpath;
  fs::path path;
  std::uint64_t size = 0;
  std::int64_t updated_at_ms = 0;
};

// Stops at the largest value instead of wrapping. A row with a huge size added to the usage would
// otherwise wrap to a small sum and pass the quota check.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Uses lstat, so a symbolic link counts as something there even when its target is missing, and
// the file is not planned over it.
bool nothing_at(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0;
}

std::vector<FillCandidate> collect_candidates(const fs::path& root) {
  const std::vector<std::string> tombstones = active_tombstones();
  std::vector<FillCandidate> out;
  for (const std::string& id : workspace_ids_on_disk()) {
    auto rows = fetch_sync_rows(id);
    // A workspace whose rows can't be read is left out of this run; the others still fill.
    if (!rows.ok()) continue;
    for (const SyncRow& row : *rows) {
      if (row.deleted || !is_media_relpath(row.relpath)) continue;
      if (is_tombstoned(row.relpath, tombstones)) continue;
      auto path = join_relpath(root / id, row.relpath);
      if (!path || !nothing_at(*path)) continue;
      out.push_back({id, row.relpath, *path, row.size, row.updated_at_ms});
    }
  }
  // Sorted across all workspaces together, so the newest media win the space whichever workspace
  // they belong to. Equal stamps keep the order in which they were gathered.
  std::stable_sort(out.begin(), out.end(), [](const FillCandidate& a, const FillCandidate& b) {
    return a.updated_at_ms > b.updated_at_ms;
  });
  return out;
}

}  // namespace

void run_cloud_fill() {
  const auto budget = disk_budget();
  if (!budget || budget->usage >= budget->cap) return;
  const std::uint64_t cap = budget->cap;
  if (!load_session()) return;
  auto support = app_support_dir();
  if (!support.ok()) return;
  const fs::path root = *support / "workspaces";

  const std::vector<FillCandidate> candidates = collect_candidates(root);
  if (candidates.empty()) return;
  ActiveTransfer transfer;
  std::uint64_t running = budget->usage;
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  for (const FillCandidate& c : candidates) {
    if (running >= cap) break;
    // Skips rather than stops. With cap 100 and 60 in use, a file of 50 would reach 110 and is
    // passed over, while a later one of 30 still fits and brings the total to 90.
    if (saturating_add(running, c.size) > cap) continue;
    auto urls = presign_downloads(c.workspace_id, {c.relpath});
    if (!urls.ok()) {
      base::diag("fill", "presign-get failed for {}/{}: {}", c.workspace_id, c.relpath,
                 urls.error().message());
      continue;
    }
    // The reply may lack the relpath, since unsafe or unknown ones are dropped, so the address is
    // matched by name and not taken by position.
    auto url = std::find_if(urls->begin(), urls->end(),
                            [&](const PresignGet& g) { return g.relpath == c.relpath; });
    if (url == urls->end()) continue;
    // Taken anew for each file and held through the download and its record. When it is refused
    // the whole run ends, but the files already pulled are still reported below.
    SyncWriteSection section;
    if (!section.allowed()) break;
    // Something that appeared meanwhile (a fetch, a render) is newer than
    // the cloud's copy and stays; a video deleted meanwhile stays deleted.
    auto downloaded = curl_download_file(url->url, c.path, replaces_only(c.relpath, std::nullopt));
    if (!downloaded.ok()) {
      base::diag("fill", "download failed for {}/{}: {}", c.workspace_id, c.relpath,
                 downloaded.error().message());
      continue;
    }
    mark_local(c.workspace_id, c.relpath, c.path, c.updated_at_ms);
    // Counts the size the row states, not the bytes on disk, which is why the log calls the total
    // approximate.
    running = saturating_add(running, c.size);
    bytes = saturating_add(bytes, c.size);
    ++files;
  }
  if (files == 0) return;
  base::diag("fill", "pulled {} file(s), {} bytes; now ~{} of cap {}", files, bytes, running, cap);
  SYNC_CHANGE_COUNTER.fetch_add(1);
}

}  // namespace tv
