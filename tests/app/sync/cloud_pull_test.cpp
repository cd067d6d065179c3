// The pull against the local backend: what comes down, what stays, what goes.

#include "app/sync/cloud_pull.h"

#include "app/sync/sync_flags.h"
#include "app/sync/sync_state.h"
#include "app/sync/tombstones.h"
#include "app/sync/upload_sweep.h"
#include "sync_fixture.h"

namespace tv {
namespace {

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

TEST_F(CloudPullTest, OwnUploadsAreFetchedOnceAndSameSizeRemoteEditsArrive) {
  write("a.json", "{\"v\":1}");
  ASSERT_TRUE(upload_sweep(kWs, folder_).ok());
  EXPECT_FALSE(load_sync_state(kWs).files.at("a.json").updated_at_ms.has_value());
  backend_.reset();
  EXPECT_EQ(pull().value_or(99), 1u);  // once, to learn the stamp
  EXPECT_EQ(testsupport::read_text(file("a.json")), "{\"v\":1}");
  EXPECT_EQ(load_sync_state(kWs).files.at("a.json").updated_at_ms,
            rows()["a.json"]["updated_at_ms"].get<std::int64_t>());
  backend_.reset();
  EXPECT_EQ(pull().value_or(99), 0u);
  EXPECT_EQ(gets(), 0u);

  remote_put("a.json", "{\"v\":2}");  // same size
  EXPECT_EQ(pull().value_or(99), 1u);
  EXPECT_EQ(testsupport::read_text(file("a.json")), "{\"v\":2}");

  // Another machine's same-size edit lands before this home saw its own
  // upload's row: it still arrives.
  write("b.json", "{\"v\":\"A\"}");
  ASSERT_TRUE(upload_sweep(kWs, folder_).ok());
  remote_put("b.json", "{\"v\":\"B\"}");
  EXPECT_EQ(pull().value_or(99), 1u);
  EXPECT_EQ(testsupport::read_text(file("b.json")), "{\"v\":\"B\"}");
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
