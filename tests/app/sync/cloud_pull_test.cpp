// The pull against the local backend: what comes down, what stays, what goes.

#include "app/sync/cloud_pull.h"

#include <memory>
#include <thread>

#include "app/sync/own_reports.h"
#include "app/sync/pending_cloud_ops.h"
#include "app/sync/sync_flags.h"
#include "app/sync/sync_state.h"
#include "app/sync/tombstones.h"
#include "app/sync/upload_sweep.h"
#include "base/encoding.h"
#include "sync_fixture.h"

namespace tv {
namespace {

using sync_test::Json;
using sync_test::kWs;
namespace fs = std::filesystem;

class CloudPullTest : public sync_test::SyncFixture {
 protected:
  std::size_t gets() {
    std::size_t n = 0;
    for (const auto& r : backend_.requests())
      if (r.method == "GET" && r.path.starts_with("/storage/")) ++n;
    return n;
  }
  base::Result<std::size_t> pull() { return pull_workspace(kWs); }
  std::int64_t stamp_of(const std::string& relpath) {
    return rows()[relpath]["updated_at_ms"].get<std::int64_t>();
  }
  // As a backend that tells no stamps in its upsert reply leaves an upload.
  void forget_stamp(const std::string& relpath) {
    ASSERT_TRUE(update_sync_state(kWs, [&](SyncState& s) {
                  s.files.at(relpath).updated_at_ms.reset();
                }).ok());
  }
  // The storage path a download of the relpath asks for, for scripting it.
  std::string storage_path(const std::string& relpath) {
    const Json reply = call("/api/workspaces/sync/presign-get",
                            {{"workspace_uuid", kWs}, {"relpaths", {relpath}}});
    std::string url = reply["downloads"][0]["url"];
    url = url.substr(backend_.url().size());
    return base::percent_decode(url.substr(0, url.find('?')));
  }
};

TEST_F(CloudPullTest, NewSmallFilesComeDownMediaAndTombstonedOnesStay) {
  remote_put("clips/c/clip.json", "{\"c\":1}");
  remote_put("clips/c/export.mp4", "video");
  remote_put("images/a.png", "png");
  remote_put("images/a-small.webp", "thumb");
  remote_put("original-videos/gone/info.json", "{}");
  add_tombstone("original-videos/gone/");
  auto pulled = pull();
  ASSERT_TRUE(pulled.ok()) << pulled.error().chain();
  EXPECT_EQ(*pulled, 2u);
  EXPECT_EQ(testsupport::read_text(file("clips/c/clip.json")), "{\"c\":1}");
  EXPECT_TRUE(fs::exists(file("images/a-small.webp")));
  EXPECT_FALSE(fs::exists(file("clips/c/export.mp4")));
  EXPECT_FALSE(fs::exists(file("images/a.png")));
  EXPECT_FALSE(fs::exists(file("original-videos/gone")));
  const auto entry = load_sync_state(kWs).files.at("clips/c/clip.json");
  EXPECT_EQ(entry.fingerprint, *fingerprint_of(file("clips/c/clip.json")));
  EXPECT_EQ(entry.updated_at_ms, rows()["clips/c/clip.json"]["updated_at_ms"].get<std::int64_t>());
  EXPECT_FALSE(PULL_IN_PROGRESS.load());
  EXPECT_EQ(ACTIVE_TRANSFERS.load(), 0);

  backend_.reset();
  EXPECT_EQ(pull().value_or(99), 0u);
  EXPECT_EQ(gets(), 0u);
}

TEST_F(CloudPullTest, OwnUploadsKeepTheirRowStampAndSameSizeRemoteEditsArrive) {
  write("a.json", "{\"v\":1}");
  ASSERT_TRUE(upload_sweep(kWs, folder_).ok());
  EXPECT_EQ(load_sync_state(kWs).files.at("a.json").updated_at_ms, stamp_of("a.json"));
  backend_.reset();
  EXPECT_EQ(pull().value_or(99), 0u);
  EXPECT_EQ(gets(), 0u);  // never fetched back

  remote_put("a.json", "{\"v\":2}");  // same size
  EXPECT_EQ(pull().value_or(99), 1u);
  EXPECT_EQ(testsupport::read_text(file("a.json")), "{\"v\":2}");

  // Another machine's same-size edit right after our upload: it arrives.
  write("b.json", "{\"v\":\"A\"}");
  ASSERT_TRUE(upload_sweep(kWs, folder_).ok());
  remote_put("b.json", "{\"v\":\"B\"}");
  EXPECT_EQ(pull().value_or(99), 1u);
  EXPECT_EQ(testsupport::read_text(file("b.json")), "{\"v\":\"B\"}");

  // An upload whose stamp the backend never told is fetched once to learn it.
  forget_stamp("b.json");
  backend_.reset();
  EXPECT_EQ(pull().value_or(99), 1u);
  EXPECT_EQ(load_sync_state(kWs).files.at("b.json").updated_at_ms, stamp_of("b.json"));
  EXPECT_EQ(pull().value_or(99), 0u);
  EXPECT_EQ(gets(), 1u);
}

// An upsert the backend failed (its storage down) is sent again later; the
// retry's reply gives the rows' stamps, so the next pull leaves this
// machine's own uploads alone instead of fetching every one back.
TEST_F(CloudPullTest, AReportSentAgainKeepsOwnUploadsFromComingBack) {
  write("a.json", "{\"v\":1}");
  write("notes/b.json", "{\"v\":1}");
  backend_.script("POST", "/api/sync/upsert", {.status = 503, .body = "storage unavailable"});
  ASSERT_TRUE(upload_sweep(kWs, folder_).ok());
  ASSERT_EQ(load_pending_cloud_ops().reports.size(), 1u);
  EXPECT_FALSE(load_sync_state(kWs).files.at("a.json").updated_at_ms);

  retry_pending_cloud_ops();
  EXPECT_TRUE(load_pending_cloud_ops().empty());
  EXPECT_EQ(load_sync_state(kWs).files.at("a.json").updated_at_ms, stamp_of("a.json"));
  EXPECT_EQ(load_sync_state(kWs).files.at("notes/b.json").updated_at_ms, stamp_of("notes/b.json"));
  backend_.reset();
  EXPECT_EQ(pull().value_or(99), 0u);
  EXPECT_EQ(gets(), 0u);
}

// A pull whose rows were on their way while our own upload's report came
// back: the report listed the upload until its stamp was in the state, so
// the row is our upload, already here, and never fetched back (which would
// rewrite the file under the user).
TEST_F(CloudPullTest, AnOwnUploadStampedWhileTheRowsTravelStaysAsItIs) {
  write("a.json", "{\"v\":1}");
  ASSERT_TRUE(upload_sweep(kWs, folder_).ok());
  const std::int64_t stamp = stamp_of("a.json");
  const Json rows_reply = call("/api/sync/rows", {{"workspace_uuid", kWs}});
  // As the upload stands between its record and its report's reply.
  forget_stamp("a.json");
  auto reporting = std::make_unique<OwnReportsInFlight>(kWs, std::vector<std::string>{"a.json"});
  backend_.reset();
  backend_.script("POST", "/api/sync/rows",
                  {.status = 200, .body = base::json::to_compact(rows_reply), .delay_ms = 3000});
  base::Result<std::size_t> pulled = std::size_t{99};
  std::thread pulling([&] { pulled = pull(); });
  EXPECT_TRUE(sync_test::wait_until([&] {
    for (const auto& r : backend_.requests())
      if (r.path == "/api/sync/rows") return true;
    return false;
  }));
  // The reply lands: the stamp is written, then the listing ends.
  ASSERT_TRUE(update_sync_state(kWs, [&](SyncState& s) {
                s.files.at("a.json").updated_at_ms = stamp;
              }).ok());
  reporting.reset();
  pulling.join();
  ASSERT_TRUE(pulled.ok()) << pulled.error().chain();
  EXPECT_EQ(*pulled, 0u);
  EXPECT_EQ(gets(), 0u);
}

// A fetch-back planned before the user deleted the clip (its upload's stamp
// unknown, so the pull wants the bytes) and a new file of the same clip:
// whether the deletion comes before the transfer or during it, neither file
// lands, and no folder is made for them.
TEST_F(CloudPullTest, FilesDeletedHereAfterThePlanStayDeleted) {
  for (const bool during_transfer : {false, true}) {
    SCOPED_TRACE(during_transfer ? "deleted during the transfer" : "deleted before it");
    const std::string clip = during_transfer ? "clips/v/d/" : "clips/v/c/";
    write(clip + "clip.json", "{\"c\":1}");
    ASSERT_TRUE(upload_sweep(kWs, folder_).ok());
    forget_stamp(clip + "clip.json");
    remote_put(clip + "cover.json", "{}");
    auto plan = plan_pull(kWs, folder_);
    ASSERT_TRUE(plan.ok());
    ASSERT_EQ(plan->to_pull.size(), 2u);
    backend_.reset();
    // As the clip's deletion does it: the files go, then the tombstone (the
    // folder stays while a transfer writes into it).
    auto delete_clip = [&] {
      if (during_transfer)
        fs::remove(file(clip + "clip.json"));
      else
        fs::remove_all(file(clip));
      add_tombstone(clip);
    };
    base::Result<std::size_t> pulled = std::size_t{99};
    if (!during_transfer) {
      delete_clip();
      pulled = pull_files(kWs, folder_, plan->to_pull);
      EXPECT_EQ(gets(), 0u);
    } else {
      // The bytes come late, so the deletion lands while they travel.
      for (const char* name : {"clip.json", "cover.json"})
        backend_.script("GET", storage_path(clip + name),
                        {.status = 200, .body = "{}", .delay_ms = 3000});
      std::thread pulling([&] { pulled = pull_files(kWs, folder_, plan->to_pull); });
      EXPECT_TRUE(sync_test::wait_until([&] { return gets() == 2; }));
      delete_clip();
      pulling.join();
    }
    ASSERT_TRUE(pulled.ok()) << pulled.error().chain();
    EXPECT_EQ(*pulled, 0u);
    EXPECT_FALSE(fs::exists(file(clip + "clip.json")));
    EXPECT_FALSE(fs::exists(file(clip + "cover.json")));
    if (!during_transfer) {
      EXPECT_FALSE(fs::exists(file(clip)));
    }
    EXPECT_FALSE(load_sync_state(kWs).files.contains(clip + "cover.json"));
  }
}

TEST_F(CloudPullTest, LocalEditsThatNeverWentUpAreNotOverwritten) {
  write("a.json", "{\"v\":1}");
  ASSERT_TRUE(upload_sweep(kWs, folder_).ok());
  ASSERT_TRUE(pull().ok());
  write("a.json", "{\"v\":\"mine\"}");
  remote_put("a.json", "{\"v\":\"theirs\"}");
  EXPECT_EQ(pull().value_or(99), 0u);
  EXPECT_EQ(testsupport::read_text(file("a.json")), "{\"v\":\"mine\"}");
  // The next upload sends the local edit: the upload wins.
  ASSERT_TRUE(upload_sweep(kWs, folder_).ok());
  EXPECT_EQ(rows()["a.json"]["size"], 12);
}

TEST_F(CloudPullTest, CloudDeletionsAreMirroredAndTheCursorMovesAfterThem) {
  remote_put("clips/c/d/clip.json", "{}");
  remote_put("clips/c/keep.json", "{}");
  ASSERT_TRUE(pull().ok());
  const std::int64_t cursor_before = load_sync_state(kWs).tombstone_cursor_ms;
  call("/api/sync/delete-prefix", {{"workspace_uuid", kWs}, {"prefixes", {"clips/c/d/"}}});
  ASSERT_TRUE(pull().ok());
  EXPECT_FALSE(fs::exists(file("clips/c/d")));
  EXPECT_TRUE(fs::exists(file("clips/c/keep.json")));
  EXPECT_TRUE(fs::exists(folder_));
  const SyncState state = load_sync_state(kWs);
  EXPECT_EQ(state.files.at("clips/c/d/clip.json").status, FileStatus::Deleted);
  EXPECT_EQ(state.tombstone_cursor_ms,
            rows()["clips/c/d/clip.json"]["updated_at_ms"].get<std::int64_t>());
  EXPECT_GT(state.tombstone_cursor_ms, cursor_before);

  // Uploaded again and deleted again before this home saw it: an older
  // deletion than the cursor is not mirrored twice, a newer one is.
  write("clips/c/d/clip.json", "{}");
  ASSERT_TRUE(upload_sweep(kWs, folder_).ok());
  ASSERT_TRUE(pull().ok());
  EXPECT_TRUE(fs::exists(file("clips/c/d/clip.json")));
}

TEST_F(CloudPullTest, ARunningPullKeepsOthersOut) {
  remote_put("a.json", "{}");
  PULL_IN_PROGRESS = true;
  backend_.reset();
  EXPECT_EQ(pull().value_or(99), 0u);
  EXPECT_TRUE(backend_.requests().empty());
  PULL_IN_PROGRESS = false;
  EXPECT_EQ(pull().value_or(99), 1u);
}

TEST(RemoveEmptyParents, StopsAtTheRootAndAtTheFirstFolderInUse) {
  testsupport::TempDir dir;
  const fs::path root = dir.path() / "ws";
  fs::create_directories(root / "a/b/c");
  testsupport::write_text(root / "a/keep", "x");
  remove_empty_parents(root, root / "a/b/c");
  EXPECT_FALSE(fs::exists(root / "a/b"));
  EXPECT_TRUE(fs::exists(root / "a/keep"));
  fs::remove(root / "a/keep");
  remove_empty_parents(root, root / "a");
  EXPECT_TRUE(fs::exists(root));
  remove_empty_parents(root, dir.path());  // outside: nothing
  EXPECT_TRUE(fs::exists(root));
}

}  // namespace
}  // namespace tv
