/*
 * Downloads a missing workspace file on the caller's thread and publishes its progress through the
 * two FETCH_BYTES counters. ensure_file_local splits the path into workspace and relpath, reads
 * the cloud row for the expected size and stamp, gets a download address and fetches the file
 * while a ProgressSampler thread measures the temporary. The sampler is joined before the final
 * size is stored, and the sync entry is written before success is returned.
 */
#include "app/sync/file_fetch.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/backend/online.h"
#include "app/backend/rest.h"
#include "app/last_used.h"
#include "app/sync/cloud_api.h"
#include "app/sync/relpaths.h"
#include "app/sync/sign_out_stop.h"
#include "app/sync/sync_flags.h"
#include "app/sync/sync_state.h"
#include "app/sync/sync_status.h"
#include "app/sync/transfers.h"
#include "app/workspaces.h"
#include "base/fs.h"
#include "base/unicode.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

constexpr auto kProgressPeriod = std::chrono::milliseconds(100);

// Every exit after the transfer began leaves the progress at rest.
struct FetchInFlight {
  FetchInFlight() = default;
  ~FetchInFlight() {
    FETCH_BYTES_TOTAL.store(0);
    FETCH_BYTES_DONE.store(0);
  }
  FetchInFlight(const FetchInFlight&) = delete;
  FetchInFlight& operator=(const FetchInFlight&) = delete;
};

// Samples the size of the download's temporaries in the destination's folder
// while it runs.
class ProgressSampler {
 public:
  // The thread starts sampling at once, so the object must be built only when the download is
  // about to begin.
  explicit ProgressSampler(fs::path dest) : dest_(std::move(dest)), thread_([this] { run(); }) {}
  ~ProgressSampler() {
    {
      // stop_ is set under the mutex so that the change cannot fall between the thread's test of
      // it and its wait, which would delay the join by a full period.
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  ProgressSampler(const ProgressSampler&) = delete;
  ProgressSampler& operator=(const ProgressSampler&) = delete;

 private:
  void run() {
    std::unique_lock lock(mu_);
    while (!stop_) {
      sample();
      // The wait releases the mutex, which sample() runs under, and ends early once stop_ is set.
      cv_.wait_for(lock, kProgressPeriod, [this] { return stop_; });
    }
  }
  void sample() const {
    // For "clips/a.mp4" the names looked at in "clips" begin with ".a.mp4.", and
    // is_download_temporary must accept them too.
    const std::string prefix = "." + dest_.filename().string() + ".";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dest_.parent_path(), ec)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(prefix) && is_download_temporary(name)) {
        const auto size = entry.file_size(ec);
        if (!ec) FETCH_BYTES_DONE.store(size);
      }
    }
  }

  fs::path dest_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  // Declared last so that the mutex, the condition variable and stop_ exist before the thread that
  // uses them starts.
  std::thread thread_;
};

}  // namespace

base::Status ensure_file_local(const fs::path& path) {
  // Whatever is there counts, even a dangling link, since links are not followed; no network is
  // needed, so this also works offline.
  if (base::exists_no_follow(path)) {
    touch_last_used(path);
    return base::ok_status();
  }
  auto support = app_support_dir();
  if (!support.ok()) return support.error();
  const fs::path root = *support / "workspaces";
  // Normalising first resolves ".." parts, so a path that climbs out of the tree shows up as a
  // relative path starting with "..".
  const fs::path relative = path.lexically_normal().lexically_relative(root);
  const std::string rel_text = relative.generic_string();
  if (relative.empty() || rel_text.starts_with("..") || relative.is_absolute() ||
      !base::text::is_valid_utf8(rel_text))
    return base::Error("path is not inside the workspace tree");
  // "w1/clips/a.mp4" splits into workspace "w1" and relpath "clips/a.mp4". The tree's root itself
  // gives ".", which has no slash and is refused here.
  const auto slash = rel_text.find('/');
  if (slash == std::string::npos) return base::Error("path has no workspace prefix: " + rel_text);
  const std::string workspace = rel_text.substr(0, slash);
  const std::string relpath = rel_text.substr(slash + 1);
  if (!is_safe_relpath(relpath) || !base::is_single_component(workspace))
    return base::Error("path is not inside the workspace tree");
  if (!ONLINE.load()) return base::Error(std::string(kOfflineMessage));

  ActiveTransfer transfer;
  FetchInFlight in_flight;
  std::uint64_t expected = 0;
  std::optional<std::int64_t> row_stamp;
  // The row only supplies the progress total and the stamp. When the rows cannot be read the
  // download still goes ahead, with a total of 0 and no stamp.
  if (auto rows = fetch_sync_rows(workspace); rows.ok()) {
    if (auto row = std::ranges::find(*rows, relpath, &SyncRow::relpath); row != rows->end()) {
      expected = row->size;
      row_stamp = row->updated_at_ms;
    }
  }
  FETCH_BYTES_TOTAL.store(expected);
  FETCH_BYTES_DONE.store(0);

  auto addresses = presign_downloads(workspace, {relpath});
  if (!addresses.ok()) return addresses.error();
  auto match = std::ranges::find(*addresses, relpath, &PresignGet::relpath);
  if (match == addresses->end()) return base::Error("file not found in cloud: " + relpath);

  const fs::path dest = root / workspace / relpath;
  base::Status downloaded = base::ok_status();
  {
    // The inner block ends the sampler before the code below stores the final size, which a late
    // sample could otherwise overwrite.
    ProgressSampler sampler(dest);
    // Another download may have brought the file meanwhile: never replace
    // what is there now, nor bring back what was deleted here.
    downloaded = curl_download_file(match->url, dest, replaces_only(relpath, std::nullopt));
  }
  if (!downloaded.ok()) {
    // The file may have arrived by another way while this download failed. The caller has what it
    // needs, but this call records nothing about a copy it did not bring.
    if (base::exists_no_follow(dest)) return base::ok_status();
    return downloaded;
  }
  std::error_code ec;
  if (const auto size = fs::file_size(dest, ec); !ec) FETCH_BYTES_DONE.store(size);
  {
    // Both are written before the caller hears of the file. Only the sync
    // entry waits for the disk; the stamp is a hint (see touch_last_used).
    SyncWriteSection section;
    // A refused section skips only the sync entry; the file stays on disk and the call still
    // succeeds.
    if (section.allowed()) mark_local(workspace, relpath, dest, row_stamp);
  }
  touch_last_used(dest);
  SYNC_CHANGE_COUNTER.fetch_add(1);
  // The new file adds to disk usage and may have pushed it over the quota.
  EVICT_REQUEST.store(true);
  return base::ok_status();
}

}  // namespace tv
