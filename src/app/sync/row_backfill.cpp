/*
 * Finds the uploaded files the backend does not know of and reports them, one workspace at a time.
 * For each workspace the rows are fetched first, the stored sync state is then filtered against
 * their relpaths, and what remains goes out in slices through report_sync_upsert. Nothing is
 * remembered between runs: an entry that has gained a row drops out of the next comparison.
 */
#include "app/sync/row_backfill.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/session.h"
#include "app/sync/cloud_api.h"
#include "app/sync/relpaths.h"
#include "app/sync/row_reports.h"
#include "app/sync/sync_state.h"
#include "app/workspaces.h"
#include "base/log.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBatch = 100;

std::vector<SyncReportItem> legacy_files(const std::string& id, const fs::path& folder,
                                         const std::set<std::string, std::less<>>& in_cloud) {
  std::vector<SyncReportItem> out;
  for (const auto& [relpath, entry] : load_sync_state(id).files) {
    if (entry.status != FileStatus::Local || in_cloud.contains(relpath)) continue;
    auto path = join_relpath(folder, relpath);
    struct stat st {};
    // An unsafe relpath or a file that is gone is passed over. The size reported is the one on
    // disk now, not the one in the stored fingerprint.
    if (!path || ::stat(path->c_str(), &st) != 0) continue;
    out.push_back({relpath, static_cast<std::uint64_t>(st.st_size)});
  }
  return out;
}

}  // namespace

void backfill_sync_rows() {
  auto support = app_support_dir();
  if (!support.ok()) return;
  if (!load_session()) return;
  for (const std::string& id : workspace_ids_on_disk()) {
    const fs::path folder = *support / "workspaces" / id;
    auto rows = fetch_sync_rows(id);
    // Without the row list every Local entry would look unreported, so a failed fetch skips the
    // workspace instead of counting as an empty list.
    if (!rows.ok()) {
      base::diag("backfill", "list rows failed for {}: {}", id, rows.error().message());
      continue;
    }
    std::set<std::string, std::less<>> in_cloud;
    for (const SyncRow& row : *rows) in_cloud.insert(row.relpath);
    const std::vector<SyncReportItem> legacy = legacy_files(id, folder, in_cloud);
    if (legacy.empty()) continue;
    base::diag("backfill", "workspace {}: registering {} legacy file(s) with sync_files", id,
               legacy.size());
    // 250 files go out as 0-100, 100-200 and 200-250; std::min keeps the last end inside the
    // vector.
    for (std::size_t start = 0; start < legacy.size(); start += kBatch) {
      const std::size_t end = std::min(legacy.size(), start + kBatch);
      report_sync_upsert(id, {legacy.begin() + static_cast<std::ptrdiff_t>(start),
                              legacy.begin() + static_cast<std::ptrdiff_t>(end)});
    }
  }
}

}  // namespace tv
