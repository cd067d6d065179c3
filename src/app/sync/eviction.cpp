/*
 * Deletes local media files, least recently used first, until an estimate of disk usage falls to
 * the cap or the candidates run out. A run builds one sorted candidate list, then puts each file
 * through idle time, in-use paths, the sync entry and the cloud rows, which are fetched at most
 * once per workspace. The in-use and fingerprint checks are repeated inside a SyncWriteSection
 * just before the removal, and the audit record and cloud-only mark follow it. EVICTION_RUNNING
 * keeps two runs from overlapping.
 */
#include "app/sync/eviction.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/last_used.h"
#include "app/local_logs.h"
#include "app/sync/cloud_api.h"
#include "app/sync/folder_walk.h"
#include "app/sync/relpaths.h"
#include "app/sync/sign_out_stop.h"
#include "app/sync/storage_quota.h"
#include "app/sync/sync_flags.h"
#include "app/sync/sync_state.h"
#include "app/workspaces.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/mtime.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMinIdleSecs = 120;
struct Candidate {
  fs::path path;
  std::string workspace_id;
  std::string relpath;
  std::uint64_t size = 0;
  // Unix seconds: the recorded use when the last-used map has one, otherwise the file's
  // modification time.
  std::uint64_t last_used = 0;
  // Taken from the same stat as the size, so both describe one state of the file; the later checks
  // compare against it.
  std::string fingerprint;
};

struct EvictionFlag {
  // exchange returns the former value, so only the caller that turned false into true holds the
  // flag.
  EvictionFlag() : taken(!EVICTION_RUNNING.exchange(true)) {}
  ~EvictionFlag() {
    // A caller that did not get the flag must leave it set, or it would end the running eviction's
    // claim and let a third caller in.
    if (taken) EVICTION_RUNNING.store(false);
  }
  bool taken;
};

// The last-used map and the in-use set are both looked up by this form, such as "w1/clips/a.mp4".
std::string usage_key(const Candidate& c) {
  return c.workspace_id + "/" + c.relpath;
}

bool thumbnail_exists(const fs::path& image) {
  std::error_code ec;
  // For "shots/a.png" this looks for "shots/a-small.webp". An error reads as no thumbnail, which
  // keeps the full image on disk.
  return fs::exists(image.parent_path() / (image.stem().string() + "-small.webp"), ec);
}

std::vector<Candidate> collect_candidates() {
  std::vector<Candidate> out;
  auto support = app_support_dir();
  if (!support.ok()) return out;
  const LastUsedMap last_used = read_last_used_map();
  for (const std::string& id : workspace_ids_on_disk()) {
    // A file the walk cannot read waits for the next eviction.
    walk_syncable_files(*support / "workspaces" / id,
                        [&](std::string relpath, const fs::path& path, const struct stat& st) {
                          if (!is_media_relpath(relpath)) return;
                          if (is_full_image(relpath) && !thumbnail_exists(path)) return;
                          Candidate c{.path = path,
                                      .workspace_id = id,
                                      .relpath = std::move(relpath),
                                      .size = static_cast<std::uint64_t>(st.st_size),
                                      .last_used = static_cast<std::uint64_t>(
                                          base::mtime_whole_secs(st)),
                                      .fingerprint = file_fingerprint(st)};
                          if (auto used = last_used.find(usage_key(c)); used != last_used.end())
                            c.last_used = used->second;
                          out.push_back(std::move(c));
                        });
  }
  // Stable, so files with equal times keep the order of the walk.
  std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
    return a.last_used < b.last_used;
  });
  return out;
}

// The sync entry must describe this very copy: a file edited since its upload
// (same size or not) may be the only whole copy of the edit.
bool recorded_as_synced(const Candidate& c) {
  // Loaded anew for each candidate, so a change another thread saved during the run is seen.
  const SyncState state = load_sync_state(c.workspace_id);
  auto entry = state.files.find(c.relpath);
  return entry != state.files.end() && entry->second.status == FileStatus::Local &&
         entry->second.fingerprint == c.fingerprint;
}

// Workspace id -> live rows (relpath -> size), or nothing when the rows could
// not be read; fetched once per run.
using CloudRows = std::map<std::string, std::optional<std::map<std::string, std::uint64_t>>>;

const std::optional<std::map<std::string, std::uint64_t>>& rows_of(CloudRows& cache,
                                                                   const std::string& id) {
  auto found = cache.find(id);
  if (found != cache.end()) return found->second;
  std::optional<std::map<std::string, std::uint64_t>> live;
  // A failed fetch is cached as an empty optional: the workspace's other candidates are skipped
  // without asking again in this run.
  if (auto rows = fetch_sync_rows(id); rows.ok()) {
    live.emplace();
    for (const auto& row : *rows)
      if (!row.deleted) (*live)[row.relpath] = row.size;
  }
  // The reference stays valid while other workspaces are added, because inserting into a std::map
  // does not move its elements.
  return cache.emplace(id, std::move(live)).first->second;
}

// The in-use set and the fingerprint once more, right before the removal: the
// player may have opened the file, or an edit landed, during the row fetch.
bool still_evictable(const Candidate& c) {
  if (in_use_paths().contains(usage_key(c))) return false;
  return fingerprint_of(c.path) == c.fingerprint;
}

}  // namespace

void evict_to_cloud_only() {
  const auto budget = disk_budget();
  if (!budget || budget->usage <= budget->cap) return;
  const std::uint64_t cap = budget->cap;
  EvictionFlag flag;
  if (!flag.taken) return;

  const std::vector<Candidate> candidates = collect_candidates();
  const std::int64_t now = base::clock().now_unix_secs();
  // An estimate, lowered by each removed file's size rather than measured again. With usage 1000,
  // cap 800 and files of 150 and 100, it goes to 850, then 750, and the loop stops.
  std::uint64_t running = budget->usage;
  std::uint64_t freed = 0;
  std::uint64_t files = 0;
  CloudRows cache;
  for (const Candidate& c : candidates) {
    if (running <= cap) break;
    // A negative time would turn into a huge unsigned value below and make every file look long
    // idle.
    if (now < 0) break;
    const auto now_secs = static_cast<std::uint64_t>(now);
    // A last use in the future counts as idle for 0 seconds instead of wrapping. At now 1000, a
    // file used at 900 is idle for 100 and stays; one used at 880 reaches 120 and goes on.
    const std::uint64_t idle = now_secs > c.last_used ? now_secs - c.last_used : 0;
    if (idle < kMinIdleSecs) continue;
    if (in_use_paths().contains(usage_key(c))) continue;
    if (!recorded_as_synced(c)) continue;
    const auto& rows = rows_of(cache, c.workspace_id);
    if (!rows) continue;
    auto row = rows->find(c.relpath);
    // rows_of leaves deleted rows out, so a row deleted in the cloud also ends here as missing.
    if (row == rows->end() || row->second != c.size) {
      base::diag("evict", "SKIP {}/{}: in local state but not in cloud at size {} — keeping local copy",
                 c.workspace_id, c.relpath, c.size);
      continue;
    }
    // Opened after the row fetch, so the section does not span it, and held to the end of this
    // iteration, so the removal and the cloud-only mark fall within one section.
    SyncWriteSection section;
    if (!section.allowed()) break;
    if (!still_evictable(c)) continue;
    std::error_code ec;
    // remove returns false with no error when the file was already gone. Either way the sync entry
    // is left as it was and nothing is counted as freed.
    if (!fs::remove(c.path, ec) || ec) {
      base::diag("evict", "failed to remove {}: {}", c.path.string(),
                 ec ? ec.message() : std::string("not found"));
      continue;
    }
    record_deletion_audit("evict", c.workspace_id, c.relpath,
                          fmt::format("evicted local copy ({} bytes), confirmed in cloud at size — "
                                      "now cloud-only",
                                      c.size));
    mark_cloud_only(c.workspace_id, c.relpath);
    base::diag("evict", "flipped {}/{} to CloudOnly", c.workspace_id, c.relpath);
    freed += c.size;
    running = running > c.size ? running - c.size : 0;
    ++files;
  }
  // Also reached when the loop broke off early, so files removed before that are still reported
  // and counted as a change.
  if (files == 0) return;
  base::diag("evict", "freed {} bytes across {} file(s); now ~{} of cap {}", freed, files, running,
             cap);
  SYNC_CHANGE_COUNTER.fetch_add(1);
}

}  // namespace tv
