/*
 * Exercises how a workspace's sync state is kept as a JSON file and read back, under a temporary
 * home folder and a fake clock. Tests put raw text on disk and load it, or change the state
 * through the save, update and mark calls and then load again. Loading can itself create a folder,
 * move an older one or rewrite a refused state, so several tests also look at the disk afterwards.
 * Fingerprint text and tombstone matching are checked on plain values, without the fixture.
 */
#include "app/sync/sync_state.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>
#include <vector>

#include "app/sync/tombstones.h"
#include "base/clock.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using testsupport::read_text;
using testsupport::write_text;

// The fake clock stands here, so a loaded cursor equal to this value shows that the loader set it
// to the current time.
constexpr std::int64_t kNowMs = 1'700'000'000'123;
constexpr std::string_view kStateWs = "0d6c1f6e-58b4-4c55-9a43-0bd9d2f1e0aa";

class SyncStateTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so the clock exists by the time its address is
  // registered.
  SyncStateTest() { base::set_clock(&clock_); }
  // This body runs before the members are destroyed, so the registered pointer is dropped while
  // the clock still lives.
  ~SyncStateTest() override { base::set_clock(nullptr); }
  fs::path support() const { return home_.path() / "Library/Application Support/Tessarvolde"; }
  // Spelled out instead of asked of sync_state_path, so a change of the stored location fails
  // these tests.
  fs::path file() const { return support() / "workspace-sync" / (std::string(kStateWs) + ".json"); }
  testsupport::TempHome home_;
  base::FakeClock clock_{kNowMs};
};

TEST_F(SyncStateTest, MissingFileLoadsEmptyAndWritesNothing) {
  SyncState s = load_sync_state(kStateWs);
  EXPECT_TRUE(s.files.empty());
  EXPECT_EQ(s.tombstone_cursor_ms, 0);
  EXPECT_TRUE(fs::is_directory(file().parent_path()));
  EXPECT_FALSE(fs::exists(file()));
}

// What each stored text loads as, and whether the loader rewrites it.
TEST_F(SyncStateTest, LoaderCases) {
  // An entry stored as a bare string, or without a status, loads as Local with no stamp.
  const FileEntry local_812{.fingerprint = "1:812", .status = FileStatus::Local, .updated_at_ms = {}};
  // Text that is not complete JSON, the "cut off" case, gives cursor 0 and stays on disk as it
  // was. Complete JSON with a wrong type in it is refused as a whole and rewritten with the
  // current time as cursor: a cursor of 1.5 also drops the valid a.json row. Unknown members are
  // passed over.
  const struct {
    const char* name;
    std::string stored;
    std::map<std::string, FileEntry> files;
    std::int64_t cursor;
    bool rewritten;
  } cases[] = {
      {"empty files, no cursor", R"({"files": {}})", {}, kNowMs, true},
      {"bare fingerprint",
       R"({"files": {"a.json": "1:812"}, "tombstone_cursor_ms": 5})",
       {{"a.json", local_812}},
       5,
       false},
      {"status only",
       R"({"files": {"v.mp4": {"status": "cloud_only"}}, "tombstone_cursor_ms": 5})",
       {{"v.mp4", FileEntry{.fingerprint = "", .status = FileStatus::CloudOnly, .updated_at_ms = {}}}},
       5,
       false},
      {"fingerprint only, unknown members",
       R"({"x": 1, "files": {"a.json": {"fingerprint": "1:812", "y": [1]}}, "tombstone_cursor_ms": 5})",
       {{"a.json", local_812}},
       5,
       false},
      {"repeated member, last counts",
       R"({"files": {"a.json": {"fingerprint": "9:9", "fingerprint": "1:812"}}, "tombstone_cursor_ms": 5})",
       {{"a.json", local_812}},
       5,
       false},
      {"row stamp kept",
       R"({"files": {"a.json": {"fingerprint": "1:812", "updated_at_ms": 77}}, "tombstone_cursor_ms": 5})",
       {{"a.json",
         FileEntry{.fingerprint = "1:812", .status = FileStatus::Local, .updated_at_ms = 77}}},
       5,
       false},
      {"cut off", R"({"files": {"a.json": "1:8)", {}, 0, false},
      {"files is a number", R"({"files": 3, "tombstone_cursor_ms": 5})", {}, kNowMs, true},
      {"no files", R"({"tombstone_cursor_ms": 5})", {}, kNowMs, true},
      {"fractional cursor",
       R"({"files": {"a.json": "1:812"}, "tombstone_cursor_ms": 1.5})",
       {},
       kNowMs,
       true},
      {"unknown status",
       R"({"files": {"a": {"status": "gone"}}, "tombstone_cursor_ms": 5})",
       {},
       kNowMs,
       true},
      {"number for fingerprint",
       R"({"files": {"a": {"fingerprint": 3}}, "tombstone_cursor_ms": 5})",
       {},
       kNowMs,
       true},
  };
  for (const auto& c : cases) {
    write_text(file(), c.stored);
    SyncState s = load_sync_state(kStateWs);
    EXPECT_EQ(s.files, c.files) << c.name;
    EXPECT_EQ(s.tombstone_cursor_ms, c.cursor) << c.name;
    const std::string after = read_text(file());
    EXPECT_EQ(after != c.stored, c.rewritten) << c.name;
    if (c.rewritten) {
      // Parsed directly, since another load could repair the file and hide a bad rewrite.
      auto reread = parse_sync_state(after);
      ASSERT_TRUE(reread) << c.name;
      EXPECT_EQ(reread->tombstone_cursor_ms, kNowMs) << c.name;
      EXPECT_EQ(reread->files, c.files) << c.name;
    }
    // Removes anything a load left beside the state file, so the next case starts with its own
    // text alone.
    for (const auto& e : fs::directory_iterator(file().parent_path()))
      if (e.path() != file()) fs::remove(e.path());
  }
}

TEST_F(SyncStateTest, RoundTripsEveryStatus) {
  SyncState s;
  s.tombstone_cursor_ms = 42;
  s.files["a.json"] = {.fingerprint = "5:10", .status = FileStatus::Local, .updated_at_ms = 9};
  s.files["v.mp4"] = {.fingerprint = "", .status = FileStatus::CloudOnly, .updated_at_ms = {}};
  s.files["d.png"] = {.fingerprint = "", .status = FileStatus::Deleted, .updated_at_ms = {}};
  ASSERT_TRUE(save_sync_state(kStateWs, s).ok());
  EXPECT_EQ(read_text(file()).back(), '}');
  SyncState back = load_sync_state(kStateWs);
  EXPECT_EQ(back.files, s.files);
  EXPECT_EQ(back.tombstone_cursor_ms, 42);
}

TEST_F(SyncStateTest, UpdatesNeverMoveTheCursorBack) {
  SyncState s;
  s.tombstone_cursor_ms = 500;
  ASSERT_TRUE(save_sync_state(kStateWs, s).ok());
  // The callback's 100 is below the stored 500, so the update succeeds yet 500 stays; the later
  // 900 is higher and is taken.
  ASSERT_TRUE(
      update_sync_state(kStateWs, [](SyncState& st) { st.tombstone_cursor_ms = 100; }).ok());
  EXPECT_EQ(load_sync_state(kStateWs).tombstone_cursor_ms, 500);
  ASSERT_TRUE(
      update_sync_state(kStateWs, [](SyncState& st) { st.tombstone_cursor_ms = 900; }).ok());
  EXPECT_EQ(load_sync_state(kStateWs).tombstone_cursor_ms, 900);
}

TEST_F(SyncStateTest, ConcurrentMarksLoseNothing) {
  const fs::path f = home_.path() / "f.bin";
  write_text(f, "12345");
  constexpr int kThreads = 8, kEach = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Each thread writes keys of its own, so 8 times 100 marks must give 800 entries. An
        // update that read the file before another's write and saved after it would drop that
        // entry and lower the count.
        const std::string rel = "t" + std::to_string(t) + "/" + std::to_string(i);
        if (i % 2)
          mark_cloud_only(kStateWs, rel);
        else
          mark_local(kStateWs, rel, f);
      }
    });
  for (auto& t : threads) t.join();
  SyncState s = load_sync_state(kStateWs);
  ASSERT_EQ(s.files.size(), std::size_t{kThreads * kEach});
  EXPECT_EQ(s.files["t3/4"].status, FileStatus::Local);
  EXPECT_EQ(s.files["t3/4"].fingerprint, *fingerprint_of(f));
  EXPECT_EQ(s.files["t3/5"].status, FileStatus::CloudOnly);
}

TEST_F(SyncStateTest, MarksReplaceEntriesAndSkipUnreadableFiles) {
  const fs::path f = home_.path() / "f.bin";
  write_text(f, "abc");
  mark_local(kStateWs, "x", home_.path() / "missing");
  mark_local(kStateWs, "y", home_.path());  // a folder has no fingerprint
  EXPECT_TRUE(load_sync_state(kStateWs).files.empty());
  mark_local(kStateWs, "x", f, 31);
  EXPECT_EQ(load_sync_state(kStateWs).files["x"], (FileEntry{.fingerprint = *fingerprint_of(f),
                                                             .status = FileStatus::Local,
                                                             .updated_at_ms = 31}));
  // The new mark replaces the whole entry, so the fingerprint from the local mark goes too.
  mark_cloud_only(kStateWs, "x");
  EXPECT_EQ(load_sync_state(kStateWs).files["x"].status, FileStatus::CloudOnly);
  EXPECT_EQ(load_sync_state(kStateWs).files["x"].fingerprint, "");
}

TEST_F(SyncStateTest, OlderFolderMovesOnFirstUse) {
  write_text(support() / "sync-state" / (std::string(kStateWs) + ".json"),
             R"({"files": {"a": "1:2"}, "tombstone_cursor_ms": 7})");
  SyncState s = load_sync_state(kStateWs);
  EXPECT_EQ(s.files.size(), 1u);
  EXPECT_FALSE(fs::exists(support() / "sync-state"));
  EXPECT_TRUE(fs::exists(file()));
}

TEST_F(SyncStateTest, RefusesIdsThatAreNotOneComponent) {
  for (std::string_view id : {"", "..", "a/b", "."}) EXPECT_FALSE(sync_state_path(id).ok()) << id;
}

TEST(Fingerprint, IsNanosecondsAndSize) {
  struct stat st {};
  st.st_mtim.tv_sec = 1'700'000'000;
  st.st_mtim.tv_nsec = 5;
  st.st_size = 812;
  // Seconds times a billion plus the nanoseconds, then a colon and the size: 1700000000 s and 5 ns
  // give 1700000000000000005.
  EXPECT_EQ(file_fingerprint(st), "1700000000000000005:812");
  // A time before 1970 reads as 0 instead of a negative number; the size stays.
  st.st_mtim.tv_sec = -3;
  EXPECT_EQ(file_fingerprint(st), "0:812");
  EXPECT_EQ(fingerprint_size("0:812"), 812u);
  // The size is what follows the last colon, so 12:3:45 gives 45; no colon, or nothing after it,
  // gives no size.
  EXPECT_EQ(fingerprint_size("12:3:45"), 45u);
  EXPECT_EQ(fingerprint_size("812"), std::nullopt);
  EXPECT_EQ(fingerprint_size("1:"), std::nullopt);
}

TEST(TombstoneMatch, AnyActiveKeyInsideTheRelpath) {
  const std::vector<std::string> keys = {"original-videos/abc/", "xyz"};
  EXPECT_TRUE(is_tombstoned("original-videos/abc/abc.mp4", keys));
  // A key counts wherever it stands in the relpath, not just at its start.
  EXPECT_TRUE(is_tombstoned("clips/c/original-videos/abc/x", keys));
  EXPECT_TRUE(is_tombstoned("images/xyz.png", keys));
  EXPECT_FALSE(is_tombstoned("original-videos/abd/abd.mp4", keys));
  EXPECT_FALSE(is_tombstoned("anything", {""}));
}

}  // namespace
}  // namespace tv
