// Fetching one missing workspace file from the cloud copy.

#include "app/sync/file_fetch.h"

#include "app/backend/online.h"
#include "app/backend/rest.h"
#include "app/last_used.h"
#include "app/sync/sync_flags.h"
#include "app/sync/sync_state.h"
#include "app/sync/sync_status.h"
#include "app/sync/upload_sweep.h"
#include "base/clock.h"
#include "sync_fixture.h"

namespace tv {
namespace {

using sync_test::Json;
using sync_test::kWs;
namespace fs = std::filesystem;

class FileFetchTest : public sync_test::SyncFixture {
 protected:
  // ONLINE is shared by the whole process. Restoring it here also covers a test that stops early
  // at a failed ASSERT while offline.
  ~FileFetchTest() override { ONLINE = true; }
};

TEST_F(FileFetchTest, PresentFilesCostNothingAndBadPathsFailBeforeTheNetwork) {
  write("a.json", "{}");
  // Being offline must not matter for a file that is already there, so presence is checked before
  // the connection.
  ONLINE = false;
  EXPECT_TRUE(ensure_file_local(file("a.json")).ok());
  ONLINE = true;
  const fs::path workspaces = folder_.parent_path();
  // The second path begins with the workspace tree but climbs out of it through "..", so comparing
  // prefixes as written would let it in. The third names something directly in the tree, with no
  // file part after it.
  const struct {
    fs::path path;
    std::string error;
  } cases[] = {
      {home_.path() / "elsewhere.mp4", "path is not inside the workspace tree"},
      {workspaces / "../x/y.mp4", "path is not inside the workspace tree"},
      {workspaces / "nope", "path has no workspace prefix: nope"},
  };
  for (const auto& c : cases) {
    auto r = ensure_file_local(c.path);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error().message(), c.error) << c.path;
  }
  // Covers the present file as well as the three bad paths.
  EXPECT_TRUE(backend_.requests().empty());

  ONLINE = false;
  auto offline = ensure_file_local(file("gone.mp4"));
  ASSERT_FALSE(offline.ok());
  EXPECT_EQ(offline.error().message(), kOfflineMessage);
  // The count of running transfers has to balance on failing exits too.
  EXPECT_EQ(ACTIVE_TRANSFERS.load(), 0);
}

TEST_F(FileFetchTest, DownloadsTheCloudCopyAndRecordsItLocal) {
  write("original-videos/v/v.mp4", std::string(100'000, 'v'));
  ASSERT_TRUE(upload_sweep(kWs, folder_).ok());
  fs::remove(file("original-videos/v/v.mp4"));
  // Uploading, removing the file and marking it builds the state an eviction leaves: no local
  // copy, a record that says cloud-only, and the bytes in the cloud.
  mark_cloud_only(kWs, "original-videos/v/v.mp4");
  // Cleared so that finding it set below can only be the fetch's doing.
  EVICT_REQUEST = false;
  const auto revision = SYNC_CHANGE_COUNTER.load();

  // Whole seconds, taken before the call: the stamp may fall in the same second, hence the
  // comparison with "greater or equal" below.
  const auto asked_at = static_cast<std::uint64_t>(base::clock().now_unix_secs());
  ASSERT_TRUE(ensure_file_local(file("original-videos/v/v.mp4")).ok());
  EXPECT_EQ(fs::file_size(file("original-videos/v/v.mp4")), 100'000u);
  const auto entry = load_sync_state(kWs).files.at("original-videos/v/v.mp4");
  EXPECT_EQ(entry.status, FileStatus::Local);
  // The record must describe the downloaded file as it lies on disk, or it would later pass for a
  // local edit.
  EXPECT_EQ(entry.fingerprint, *fingerprint_of(file("original-videos/v/v.mp4")));
  EXPECT_TRUE(entry.updated_at_ms.has_value());
  // Both records are written by the time the caller opens the file: the
  // last-use stamp keeps eviction off the file just fetched.
  const LastUsedMap used = read_last_used_map();
  const auto stamp = used.find(std::string(kWs) + "/original-videos/v/v.mp4");
  ASSERT_NE(stamp, used.end());
  EXPECT_GE(stamp->second, asked_at);
  // A download adds to the space used, so it asks for an eviction run.
  EXPECT_TRUE(EVICT_REQUEST.load());
  EXPECT_GT(SYNC_CHANGE_COUNTER.load(), revision);
  EXPECT_EQ(FETCH_BYTES_TOTAL.load(), 0u);
  EXPECT_EQ(ACTIVE_TRANSFERS.load(), 0);
}

TEST_F(FileFetchTest, CloudFailuresGiveTheirTexts) {
  // The backend answers, but has no such file; this gets its own text, unlike a refused request,
  // which reports status and body.
  auto missing = ensure_file_local(file("clips/c/none.mp4"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "file not found in cloud: clips/c/none.mp4");

  backend_.script("POST", "/api/workspaces/sync/presign-get", {.status = 503, .body = "later"});
  auto refused = ensure_file_local(file("clips/c/none.mp4"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "presign-get 503: later");

  // Here the presign succeeds and the address it gives leads to no object, so the failure comes
  // from the download itself. Only the start of the message is compared, as the rest depends on
  // curl.
  Json reply = {
      {"downloads",
       {{{"relpath", "clips/c/none.mp4"}, {"url", backend_.url() + "/storage/nothing"}}}}};
  backend_.script("POST", "/api/workspaces/sync/presign-get",
                  {.status = 200, .body = reply.dump()});
  auto forbidden = ensure_file_local(file("clips/c/none.mp4"));
  ASSERT_FALSE(forbidden.ok());
  EXPECT_TRUE(forbidden.error().message().starts_with("curl GET failed: "))
      << forbidden.error().chain();
  // The target's folder may have been made already, but no partial file may be left in it.
  EXPECT_FALSE(fs::exists(file("clips/c")) && !fs::is_empty(file("clips/c")));
  // A stamp for a failed fetch would record a use of a file that never arrived.
  EXPECT_FALSE(read_last_used_map().contains(std::string(kWs) + "/clips/c/none.mp4"));
  // Progress counts return to zero after a failure, or they would add to what the next fetch
  // shows.
  EXPECT_EQ(FETCH_BYTES_TOTAL.load() + FETCH_BYTES_DONE.load(), 0u);
  EXPECT_EQ(ACTIVE_TRANSFERS.load(), 0);
}

}  // namespace
}  // namespace tv
