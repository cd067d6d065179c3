// Applying single row changes to the workspace folder against the local
// backend with real curl: what comes down, what stays, what goes.

#include "app/sync/realtime_apply.h"

#include <optional>

#include "app/sync/own_reports.h"

#include "app/sync/sign_out_stop.h"
#include "app/sync/sync_flags.h"
#include "app/sync/sync_state.h"
#include "app/sync/tombstones.h"
#include "app/sync/upload_sweep.h"
#include "realtime_fixture.h"

namespace tv {
namespace {

using sync_test::Json;
using sync_test::kWs;
namespace fs = std::filesystem;

class RealtimeApplyTest : public sync_test::RealtimeFixture {
 protected:
  // The hooks are shared by the process, and one test installs a lambda that refers to its own
  // local vector. Clearing them keeps later work from calling it.
  ~RealtimeApplyTest() override { set_realtime_worker_hooks({}); }

  // A size or stamp left out stands for a row that does not tell it, which changes what the apply
  // step can decide.
  RealtimeChange change(const std::string& relpath, std::optional<std::uint64_t> size = {},
                        std::optional<std::int64_t> stamp = {}) {
    RealtimeChange c;
    c.workspace_id = kWs;
    c.relpath = relpath;
    c.size = size;
    c.updated_at_ms = stamp;
    return c;
  }
  RealtimeChange deletion(const std::string& relpath) {
    RealtimeChange c = change(relpath);
    c.deleted = true;
    return c;
  }
  // Asks the backend for the row's present stamp, so it must be called after the remote_put whose
  // stamp is wanted.
  std::int64_t stamp_of(const std::string& relpath) {
    return rows()[relpath]["updated_at_ms"].get<std::int64_t>();
  }
  // Counts downloads of stored objects since the last backend reset; presign and row requests are
  // left out.
  std::size_t gets() {
    std::size_t n = 0;
    for (const auto& r : backend_.requests())
      if (r.method == "GET" && r.path.starts_with("/storage/")) ++n;
    return n;
  }
  // No value means the file has no record at all, which differs from a record with status Deleted.
  std::optional<FileEntry> entry(const std::string& relpath) {
    const auto state = load_sync_state(kWs);
    auto it = state.files.find(relpath);
    if (it == state.files.end()) return std::nullopt;
    return it->second;
  }
};

TEST_F(RealtimeApplyTest, NewSmallFilesComeDownMediaAndHiddenOnesDoNot) {
  remote_put("notes/a.json", "{\"a\":1}");
  remote_put("clips/c/export.MOV", "video");
  remote_put("images/a.png", "png");
  // Drops the requests made by the setup, so the counts below hold only what applying the changes
  // caused.
  backend_.reset();
  const auto counter = SYNC_CHANGE_COUNTER.load();
  apply_realtime_change(change("notes/a.json", 7, stamp_of("notes/a.json")));
  EXPECT_EQ(testsupport::read_text(file("notes/a.json")), "{\"a\":1}");
  EXPECT_EQ(entry("notes/a.json"),
            (FileEntry{*fingerprint_of(file("notes/a.json")), FileStatus::Local, stamp_of("notes/a.json")}));
  EXPECT_EQ(SYNC_CHANGE_COUNTER.load(), counter + 1);
  EXPECT_TRUE(diag_.contains("[sync-rt] applied pull: notes/a.json"));

  // The upper-case extension shows that media are recognised in any case. None of the four changes
  // carries a size, and still nothing may be downloaded for them.
  for (const char* untouched : {"clips/c/export.MOV", "images/a.png", ".hidden/a.json", "a.json.part"})
    apply_realtime_change(change(untouched));
  // The one download is that of notes/a.json.
  EXPECT_EQ(gets(), 1u);
  EXPECT_FALSE(fs::exists(file("clips/c/export.MOV")));
  EXPECT_FALSE(fs::exists(file("images/a.png")));
}

TEST_F(RealtimeApplyTest, CopiesAtTheRowsSizeStayUnlessTheRowIsNewer) {
  write("a.json", "{\"v\":1}");
  mark_local(kWs, "a.json", file("a.json"));  // as our own upload leaves it: no stamp yet
  remote_put("a.json", "{\"v\":1}");
  // The row's stamp, which the local record does not have yet.
  const std::int64_t own = stamp_of("a.json");
  backend_.reset();
  // A copy whose upload's stamp the backend never told: fetched once.
  apply_realtime_change(change("a.json", 7, own));
  // Without a stamp on the record, an equal size of 7 bytes cannot tell whether the row is this
  // copy or another machine's edit, so the file is fetched. That fetch records the stamp, and the
  // same change then costs nothing.
  EXPECT_EQ(gets(), 1u);
  EXPECT_EQ(entry("a.json")->updated_at_ms, own);
  apply_realtime_change(change("a.json", 7, own));
  EXPECT_EQ(gets(), 1u);

  remote_put("a.json", "{\"v\":2}");  // another machine's edit, same size
  // Both versions are 7 bytes long, so only the newer stamp reveals the edit.
  apply_realtime_change(change("a.json", 7, stamp_of("a.json")));
  EXPECT_EQ(testsupport::read_text(file("a.json")), "{\"v\":2}");
  EXPECT_EQ(entry("a.json")->updated_at_ms, stamp_of("a.json"));

  // A row without a stamp and of the same size: nothing to fetch.
  backend_.reset();
  apply_realtime_change(change("a.json", 7));
  EXPECT_EQ(gets(), 0u);
  // Without a size, it comes again.
  apply_realtime_change(change("a.json"));
  EXPECT_EQ(gets(), 1u);
}

// Our own upload's row, broadcast while its report's reply is still on the
// way or after it came: never downloaded back. A later row of the same size
// is another machine's edit and comes down.
TEST_F(RealtimeApplyTest, OwnUploadsAreNotDownloadedBack) {
  write("a.json", "{\"v\":1}");
  ASSERT_TRUE(upload_sweep(kWs, folder_).ok());
  backend_.reset();
  apply_realtime_change(change("a.json", 7, stamp_of("a.json")));

  write("b.json", "{\"v\":1}");
  // Together with the next line this imitates an upload whose report has not been answered: the
  // bytes and the row are in the cloud, and the local record has no stamp.
  mark_local(kWs, "b.json", file("b.json"));
  remote_put("b.json", "{\"v\":1}");
  backend_.reset();
  {
    // Held in an optional so that the report can be ended at a chosen point, before the scope
    // closes.
    std::optional<OwnReportsInFlight> in_flight(std::in_place, kWs, std::vector<std::string>{"b.json"});
    const Json record = {{"relpath", "b.json"}, {"size", 7}, {"updated_at_ms", stamp_of("b.json")},
                         {"deleted_at", nullptr}, {"workspace_uuid", kWs}};
    // Sent through the queue and not applied directly, because this thread has to go on and end
    // the report the change is waiting for.
    handle_realtime_change(
        Json{{"event", "postgres_changes"}, {"payload", {{"data", {{"record", record}, {"type", "UPDATE"}}}}}},
        kWs);
    // The change waits for the report's reply...
    EXPECT_FALSE(wait_realtime_work_idle(300));
    // ...which records the stamp, then the report ends.
    mark_local(kWs, "b.json", file("b.json"), stamp_of("b.json"));
    // The stamp is recorded before the report ends. In the other order the waiting change could
    // run against a record without a stamp and download the file.
    in_flight.reset();
    ASSERT_TRUE(wait_realtime_work_idle(60'000));
  }
  EXPECT_EQ(gets(), 0u);

  remote_put("b.json", "{\"v\":2}");
  apply_realtime_change(change("b.json", 7, stamp_of("b.json")));
  EXPECT_EQ(testsupport::read_text(file("b.json")), "{\"v\":2}");
}

TEST_F(RealtimeApplyTest, LocalEditsThatNeverWentUpAreKept) {
  std::vector<std::string> dirty;
  // Collects the workspaces that are marked as having something to upload.
  set_realtime_worker_hooks({.mark_dirty = [&](std::string_view ws) { dirty.emplace_back(ws); }, .request_pull = {}});
  remote_put("edited.json", "{\"theirs\":1}");
  remote_put("unsynced.json", "{\"theirs\":2}");
  write("edited.json", "{\"v\":1}");
  // The record has stamp 1, so the row is newer, and the write that follows makes the file differ
  // from its record. The edit must win over the newer row. The second file has no record at all
  // and counts as a local edit too.
  mark_local(kWs, "edited.json", file("edited.json"), 1);
  write("edited.json", "{\"mine, longer\":1}");
  write("unsynced.json", "{\"mine\":2}");
  backend_.reset();
  for (const char* relpath : {"edited.json", "unsynced.json"})
    apply_realtime_change(change(relpath, 12, stamp_of(relpath)));
  EXPECT_EQ(testsupport::read_text(file("edited.json")), "{\"mine, longer\":1}");
  EXPECT_EQ(testsupport::read_text(file("unsynced.json")), "{\"mine\":2}");
  EXPECT_EQ(gets(), 0u);
  // One mark for each kept file, so that the local version gets its turn to go up.
  EXPECT_EQ(dirty, (std::vector<std::string>{kWs, kWs}));
  EXPECT_TRUE(diag_.contains("[sync-rt] conflict on edited.json"));
}

TEST_F(RealtimeApplyTest, DeletionsRemoveTheFileAndTheFoldersItLeavesEmpty) {
  write("clips/c1/sub/a.json", "{}");
  write("clips/c2/b.json", "{}");
  const auto counter = SYNC_CHANGE_COUNTER.load();
  apply_realtime_change(deletion("clips/c1/sub/a.json"));
  // Removing the file empties "sub", and removing that empties "c1", so both go. The climb ends at
  // "clips", which still holds "c2".
  EXPECT_FALSE(fs::exists(file("clips/c1")));
  EXPECT_TRUE(fs::exists(file("clips/c2/b.json")));
  EXPECT_TRUE(fs::exists(folder_));
  // The record is kept as Deleted, without fingerprint or stamp, and not dropped.
  EXPECT_EQ(entry("clips/c1/sub/a.json"), (FileEntry{"", FileStatus::Deleted, std::nullopt}));
  EXPECT_EQ(SYNC_CHANGE_COUNTER.load(), counter + 1);
  EXPECT_TRUE(diag_.contains("[sync-rt] applied delete: clips/c1/sub/a.json"));

  // Already gone: nothing recorded, nothing said.
  const auto lines = diag_.lines().size();
  apply_realtime_change(deletion("never-here.json"));
  EXPECT_FALSE(entry("never-here.json"));
  EXPECT_EQ(diag_.lines().size(), lines);
}

TEST_F(RealtimeApplyTest, AddressesFailingOrMissingAndTombstones) {
  remote_put("a.json", "{}");
  // A row address curl must not follow falls back to a presigned one.
  RealtimeChange c = change("a.json", 2);
  // curl can read file: addresses, so following this one would put a file of this machine into the
  // workspace.
  c.download_url = "file:///etc/hostname";
  apply_realtime_change(c);
  EXPECT_EQ(testsupport::read_text(file("a.json")), "{}");

  // No address for the relpath: the change ends at once, without a line.
  backend_.reset();
  const auto lines = diag_.lines().size();
  apply_realtime_change(change("nowhere.json", 2));
  // One request only: an answer without an address is final, while a failing request is tried
  // again.
  EXPECT_EQ(backend_.requests_to("/api/workspaces/sync/presign-get").size(), 1u);
  EXPECT_EQ(diag_.lines().size(), lines);

  // A failing presign is tried six times, then given up.
  backend_.reset();
  // Exactly as many failures as attempts; a seventh request would no longer meet a scripted
  // failure.
  backend_.script("POST", "/api/workspaces/sync/presign-get", {.status = 500, .body = "oops", .times = 6});
  apply_realtime_change(change("b.json", 2));
  EXPECT_EQ(backend_.requests_to("/api/workspaces/sync/presign-get").size(), 6u);
  EXPECT_TRUE(diag_.contains("[sync-rt] apply change gave up for b.json: presign-get 500: oops"));

  // Deleted here a moment ago: not brought back.
  backend_.reset();
  // The tombstone names a folder and has to cover the file below it.
  add_tombstone("notes/");
  apply_realtime_change(change("notes/x.json", 2));
  // The tombstone is checked before the first request, so a skipped change costs no traffic.
  EXPECT_TRUE(backend_.requests().empty());
  EXPECT_TRUE(diag_.contains("[sync-rt] skipped tombstoned notes/x.json"));
}

TEST_F(RealtimeApplyTest, NothingIsWrittenOnceSigningOutHasStopped) {
  remote_put("new.json", "{}");
  write("old.json", "{}");
  // From here on changes may still arrive, but neither a download nor a deletion may touch the
  // folder.
  ASSERT_TRUE(stop_sync_for_sign_out(std::chrono::seconds(10)));
  apply_realtime_change(change("new.json", 2));
  apply_realtime_change(deletion("old.json"));
  // The flag is shared by the process, so it is cleared before the checks and does not hold up
  // later tests.
  SYNC_SIGNED_OUT = false;
  EXPECT_FALSE(fs::exists(file("new.json")));
  EXPECT_TRUE(fs::exists(file("old.json")));
  // The refused deletion leaves no Deleted record either.
  EXPECT_TRUE(load_sync_state(kWs).files.empty());
}

TEST_F(RealtimeApplyTest, ChangesOfOneFileApplyInTheOrderTheyCame) {
  remote_put("a.json", "{\"v\":1}");
  // Both kinds of message carry the type UPDATE; whether "deleted_at" is null or a date is what
  // tells them apart.
  auto message = [&](bool deleted) {
    Json record = {{"relpath", "a.json"}, {"deleted_at", deleted ? Json("2026-01-01") : Json()}};
    return Json{{"event", "postgres_changes"}, {"payload", {{"data", {{"record", record}, {"type", "UPDATE"}}}}}};
  };
  // A wrong order may show only now and then, so the sequences are repeated.
  for (int round = 0; round < 5; ++round) {
    // The last message decides: put, delete, put has to end with the file present, and put, delete
    // below with it gone. It also shows that a deletion from the cloud does not keep a later row
    // from bringing the file back.
    for (bool deleted : {false, true, false}) handle_realtime_change(message(deleted), kWs);
    ASSERT_TRUE(wait_realtime_work_idle(60'000));
    EXPECT_TRUE(fs::exists(file("a.json"))) << round;
    for (bool deleted : {false, true}) handle_realtime_change(message(deleted), kWs);
    ASSERT_TRUE(wait_realtime_work_idle(60'000));
    EXPECT_FALSE(fs::exists(file("a.json"))) << round;
  }
}

}  // namespace
}  // namespace tv
