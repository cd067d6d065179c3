// Eviction under a storage quota, on sparse files against the local backend:
// which media copies become cloud-only and which stay.

#include "app/sync/eviction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "app/last_used.h"
#include "app/preferences.h"
#include "app/sync/sync_flags.h"
#include "app/sync/sync_state.h"
#include "base/clock.h"
#include "sync_fixture.h"

namespace tv {
namespace {

using sync_test::kWs;
namespace fs = std::filesystem;

// Decimal gigabytes, not 2^30: the cases at exactly this size and one byte above it pin the
// boundary, and the log line expected further down prints the same 1000000000.
constexpr std::uint64_t kCap = 1'000'000'000;  // a quota of 1 GB

class EvictionTest : public sync_test::SyncFixture {
 protected:
  // The clock goes in first, so that all that follows, file ages included, is reckoned from the
  // same fixed time.
  EvictionTest() {
    base::set_clock(&clock_);
    RootPrefs prefs = read_root_prefs();
    prefs.disk_quota_gb = 1;
    EXPECT_TRUE(write_root_prefs(prefs).ok());
  }
  // The clock is a member of this object and the program holds a bare pointer to it, so the
  // pointer is cleared before the member is destroyed.
  ~EvictionTest() override { base::set_clock(nullptr); }

  // A sparse file of `size` bytes last modified `idle_secs` before now.
  fs::path sparse(const std::string& relpath, std::uint64_t size, std::int64_t idle_secs) {
    // truncate extends the empty file without writing data, so a gigabyte takes next to no disk;
    // eviction has to count the file's length for these tests to work. The age is set last because
    // truncate itself changes the modification time.
    const fs::path path = file(relpath);
    fs::create_directories(path.parent_path());
    testsupport::write_text(path, "");
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    set_age(path, idle_secs);
    return path;
  }
  void set_age(const fs::path& path, std::int64_t idle_secs) {
    const timespec when[2] = {{clock_.now_unix_secs() - idle_secs, 0},
                              {clock_.now_unix_secs() - idle_secs, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), when, 0), 0);
  }
  void cloud_row(const std::string& relpath, std::uint64_t size) {
    call("/api/sync/upsert",
         {{"workspace_uuid", kWs}, {"files", {{{"relpath", relpath}, {"size", size}}}}});
  }
  // Reads the saved state anew. A record counts as cloud-only here only if its fingerprint was
  // cleared too, since no local copy is left for it to describe.
  bool cloud_only(const std::string& relpath) {
    const auto files = load_sync_state(kWs).files;
    auto it = files.find(relpath);
    return it != files.end() && it->second.status == FileStatus::CloudOnly &&
           it->second.fingerprint.empty();
  }

  // The cases at 119 and 120 seconds need a time that does not run on while the test works.
  base::FakeClock clock_{1'760'000'000'000, 0};
};

// Each case puts one file in the workspace, alone over or at the cap, and differs from the evicted
// cases in a single condition, so the outcome shows that this condition alone decides.
TEST_F(EvictionTest, OnlyAWholeIdleUnopenedCopyTheCloudHoldsAtItsSizeGoes) {
  struct Case {
    const char* name;
    std::uint64_t size;
    std::int64_t idle_secs;
    // The cloud row's size; nothing: no row.
    std::optional<std::uint64_t> row;
    bool evicted;
    // True where the run must name the copy it passed over: the cloud has no row, or a row of
    // another size. Copies kept for other reasons must not get that line.
    bool skip_line = false;
    // Runs after the copy is recorded and its row exists, so it can spoil a state that would
    // otherwise lead to eviction.
    std::function<void(const fs::path&)> before{};
  };
  const std::uint64_t over = kCap + 1;
  const std::vector<Case> cases = {
      {"at the cap", kCap, 600, kCap, false},
      {"one byte above", over, 600, over, true},
      {"used 119 s ago", over, 119, over, false},
      {"used 120 s ago", over, 120, over, true},
      {"touched just now, old on disk", over, 600, over, false,
       false, [](const fs::path& p) { touch_last_used(p); }},
      {"open in the player", over, 600, over, false,
       false, [](const fs::path& p) { mark_in_use(p); }},
      {"the cloud holds another size", over, 600, over - 1, false, true},
      {"no cloud row", over, 600, std::nullopt, false, true},
      {"edited since its upload, same size", over, 600, over, false,
       false, [this](const fs::path& p) { set_age(p, 300); }},
      {"rows unavailable", over, 600, over, false,
       false, [this](const fs::path&) {
         // If a request of this run got past the refusals, it would find a row at the right size
         // and the copy would go.
         backend_.script("POST", "/api/sync/rows", {.status = 503, .times = 5});
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new path for each case: captured log lines pile up over the loop, and a path used twice
    // could match the SKIP line of an earlier case.
    const std::string relpath = "original-videos/v" + std::to_string(++n) + "/v.mp4";
    const fs::path path = sparse(relpath, c.size, c.idle_secs);
    // The record describes the file as it is now, so the age must already be set. The "edited"
    // case then moves the time to 300 s ago: still past the 120 s limit, but no longer the file
    // that was recorded.
    mark_local(kWs, relpath, path);
    if (c.row) cloud_row(relpath, *c.row);
    if (c.before) c.before(path);
    // Read after the setup, so that only the run's own change is counted.
    const std::uint64_t changes = SYNC_CHANGE_COUNTER.load();

    evict_to_cloud_only();

    EXPECT_EQ(!fs::exists(path), c.evicted) << c.name;
    EXPECT_EQ(cloud_only(relpath), c.evicted) << c.name;
    EXPECT_EQ(SYNC_CHANGE_COUNTER.load() - changes, c.evicted ? 1u : 0u) << c.name;
    EXPECT_EQ(diag_.contains("[evict] SKIP " + std::string(kWs) + "/" + relpath), c.skip_line)
        << c.name;
    unmark_in_use(path);
    backend_.reset();
    // A kept copy would count towards the next case: the first case's 1,000,000,000 bytes would
    // bring the second to 2,000,000,001.
    fs::remove_all(folder_ / "original-videos");
  }
  EXPECT_FALSE(EVICTION_RUNNING.load());
}

// With both files in place the total is 1,000,000,010, ten bytes over. Dropping the 10-byte
// thumbnail would be enough, yet the image has to be the one that goes.
TEST_F(EvictionTest, AFullImageGoesOnlyWithItsThumbnailAndTheThumbnailNever) {
  const fs::path image = sparse("images/p.png", kCap, 600);
  const fs::path thumb = sparse("images/p-small.webp", 10, 600);
  for (const auto& [relpath, path] : {std::pair{"images/p.png", image}, {"images/p-small.webp", thumb}}) {
    mark_local(kWs, relpath, path);
    cloud_row(relpath, fs::file_size(path));
  }
  // A rename keeps the size and modification time, so once moved back the thumbnail is the same
  // file that was recorded.
  fs::rename(thumb, folder_ / "thumb-aside.webp");
  evict_to_cloud_only();
  EXPECT_TRUE(fs::exists(image));

  fs::rename(folder_ / "thumb-aside.webp", thumb);
  evict_to_cloud_only();
  EXPECT_FALSE(fs::exists(image));
  EXPECT_TRUE(fs::exists(thumb));
}

TEST_F(EvictionTest, ThreeEvictionsOldestFirstUntilWithinTheCap) {
  // 4 × 600 MB against 1 GB: the three least recently used go.
  const std::vector<std::pair<std::string, std::int64_t>> videos = {
      {"original-videos/b/b.mp4", 900}, {"original-videos/a/a.mp4", 1000},
      {"original-videos/d/d.mp4", 300}, {"original-videos/c/c.mp4", 800}};
  // The total falls from 2.4 GB to 1.8, 1.2 and 0.6 GB. After two evictions it is still over the
  // cap, so a third is needed. The files are made out of age order.
  for (const auto& [relpath, idle] : videos) {
    mark_local(kWs, relpath, sparse(relpath, 600'000'000, idle));
    cloud_row(relpath, 600'000'000);
  }
  const std::uint64_t changes = SYNC_CHANGE_COUNTER.load();
  evict_to_cloud_only();
  for (const char* gone : {"original-videos/a/a.mp4", "original-videos/b/b.mp4",
                           "original-videos/c/c.mp4"})
    EXPECT_TRUE(cloud_only(gone)) << gone;
  // Idle for 300 s, this copy could go as well; it stays because the total is already within the
  // cap.
  EXPECT_TRUE(fs::exists(file("original-videos/d/d.mp4")));
  // One run raises the counter once, however many copies it evicts.
  EXPECT_EQ(SYNC_CHANGE_COUNTER.load() - changes, 1u);
  EXPECT_TRUE(diag_.contains(
      "[evict] freed 1800000000 bytes across 3 file(s); now ~600000000 of cap 1000000000"));
  EXPECT_TRUE(diag_.contains("[audit] evict: " + std::string(kWs) +
                             "/original-videos/a/a.mp4 — evicted local copy (600000000 bytes), "
                             "confirmed in cloud at size — now cloud-only"));
}

// The copy is idle, twice the cap and matched by its row, so nothing but the flag or the quota
// setting can hold it back.
TEST_F(EvictionTest, NoQuotaOrARunInProgressDoesNothing) {
  const std::string relpath = "original-videos/v/v.mp4";
  const fs::path path = sparse(relpath, 2 * kCap, 600);
  mark_local(kWs, relpath, path);
  cloud_row(relpath, 2 * kCap);

  EVICTION_RUNNING = true;
  evict_to_cloud_only();
  EXPECT_TRUE(fs::exists(path));
  EVICTION_RUNNING = false;

  // A quota of 0 means no limit, the same as none set; read as a cap of zero bytes it would evict
  // every eligible copy.
  for (std::optional<std::uint32_t> quota : {std::optional<std::uint32_t>{}, std::optional<std::uint32_t>{0}}) {
    RootPrefs prefs = read_root_prefs();
    prefs.disk_quota_gb = quota;
    ASSERT_TRUE(write_root_prefs(prefs).ok());
    evict_to_cloud_only();
    EXPECT_TRUE(fs::exists(path));
  }
  // Covers all three runs: each must give up before it asks the backend for rows.
  EXPECT_TRUE(backend_.requests_to("/api/sync/rows").empty());
}

}  // namespace
}  // namespace tv
