// The cloud fill against the local backend: which cloud-only media come back
// under the quota, newest first.

#include "app/sync/cloud_fill.h"

#include <unistd.h>

#include "app/preferences.h"
#include "app/sync/sync_flags.h"
#include "app/sync/sync_state.h"
#include "app/sync/tombstones.h"
#include "sync_fixture.h"

namespace tv {
namespace {

using sync_test::kWs;
namespace fs = std::filesystem;

class CloudFillTest : public sync_test::SyncFixture {
 protected:
  void set_quota(std::optional<std::uint32_t> gb) {
    // Starts from the stored preferences so that the other keys survive; nullopt takes the quota
    // away.
    RootPrefs prefs = read_root_prefs();
    prefs.disk_quota_gb = gb;
    ASSERT_TRUE(write_root_prefs(prefs).ok());
  }
  // Local usage of `bytes` without the disk space: one sparse file.
  void use_disk(std::uint64_t bytes) {
    // truncate needs an existing file; it then extends the length without filling the blocks, so
    // usage has to be measured by file size.
    write("notes/usage.bin", "");
    ASSERT_EQ(::truncate(file("notes/usage.bin").c_str(), static_cast<off_t>(bytes)), 0);
  }
};

// The cap is 10,000,000,000 bytes and 9,500,000,000 are used. The newer file would make
// 10,300,000,000 and is skipped; the older makes 9,800,000,000 and fits, so one file that is too
// large does not end the fill.
TEST_F(CloudFillTest, SkipsTheNewestThatWouldPassTheCapAndTakesTheOlderThatFits) {
  set_quota(10);
  use_disk(9'500'000'000);
  // The rows claim the sizes: the fill counts a file by its row.
  remote_put("original-videos/old/old.mp4", "older video", 300'000'000);
  // Put second, so its row is the newer one and the fill considers it first.
  remote_put("original-videos/new/new.mp4", "newer video", 800'000'000);
  const std::uint64_t changes = SYNC_CHANGE_COUNTER.load();

  run_cloud_fill();

  EXPECT_FALSE(fs::exists(file("original-videos/new/new.mp4")));
  EXPECT_EQ(testsupport::read_text(file("original-videos/old/old.mp4")), "older video");
  EXPECT_TRUE(diag_.contains(
      "[fill] pulled 1 file(s), 300000000 bytes; now ~9800000000 of cap 10000000000"));
  const FileEntry entry = load_sync_state(kWs).files.at("original-videos/old/old.mp4");
  // The state must match both the file on disk and the row's stamp, so that a later sync can see
  // the file as current.
  EXPECT_EQ(entry.fingerprint, *fingerprint_of(file("original-videos/old/old.mp4")));
  EXPECT_EQ(entry.updated_at_ms, rows()["original-videos/old/old.mp4"]["updated_at_ms"].get<std::int64_t>());
  EXPECT_EQ(SYNC_CHANGE_COUNTER.load() - changes, 1u);
  EXPECT_EQ(ACTIVE_TRANSFERS.load(), 0);
}

TEST_F(CloudFillTest, DeletedTombstonedPresentAndSmallFilesAreNeverCandidates) {
  set_quota(10);
  remote_put("original-videos/gone/gone.mp4", "g", 1);
  call("/api/sync/delete-prefix", {{"workspace_uuid", kWs}, {"prefixes", {"original-videos/gone/"}}});
  remote_put("original-videos/tomb/tomb.mp4", "t", 1);
  add_tombstone("tomb");
  remote_put("original-videos/here/here.mp4", "cloud copy", 10);
  write("original-videos/here/here.mp4", "local copy");
  remote_put("clips/c/clip.json", "{}", 2);
  // Forgets the requests of the setup, so the check at the end sees those of the fill alone.
  backend_.reset();

  run_cloud_fill();

  EXPECT_FALSE(fs::exists(file("original-videos/gone")));
  EXPECT_FALSE(fs::exists(file("original-videos/tomb")));
  EXPECT_EQ(testsupport::read_text(file("original-videos/here/here.mp4")), "local copy");
  EXPECT_FALSE(fs::exists(file("clips/c/clip.json")));
  EXPECT_TRUE(backend_.requests_to("/api/workspaces/sync/presign-get").empty());
}

TEST_F(CloudFillTest, NothingWithoutAQuotaAtTheCapOrSignedOut) {
  remote_put("original-videos/v/v.mp4", "video", 5);
  // The cases run in order on one home, so a later one must undo what would hide its own reason.
  // Signed out raises the quota to 10 and removes the usage file, which leaves the missing session
  // to stop the fill; it comes last because nothing signs in again.
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"no quota", [&] { set_quota(std::nullopt); }},
      {"quota 0", [&] { set_quota(0); }},
      {"at the cap", [&] {
         set_quota(1);
         use_disk(1'000'000'000);
       }},
      {"signed out", [&] {
         set_quota(10);
         fs::remove(file("notes/usage.bin"));
         fs::remove(*session_file_path());
       }},
  };
  for (const auto& [name, arrange] : cases) {
    arrange();
    run_cloud_fill();
    EXPECT_FALSE(fs::exists(file("original-videos/v/v.mp4"))) << name;
  }
}

}  // namespace
}  // namespace tv
