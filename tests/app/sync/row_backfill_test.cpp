// The backfill of rows for files sync recorded before rows existed.

#include "app/sync/row_backfill.h"

#include "app/sync/sync_state.h"
#include "sync_fixture.h"

namespace tv {
namespace {

using sync_test::kWs;
namespace fs = std::filesystem;

class RowBackfillTest : public sync_test::SyncFixture {
 protected:
  // The number of files in each upsert call, in the order of the backend's log, which shows how
  // the backfill split its reports.
  std::vector<std::size_t> upsert_sizes() {
    std::vector<std::size_t> out;
    for (const auto& r : backend_.requests_to("/api/sync/upsert"))
      out.push_back(base::json::parse(r.body).value()["files"].size());
    return out;
  }
};

TEST_F(RowBackfillTest, TwoHundredFiftyLegacyFilesGoInThreeReports) {
  SyncState state;
  for (int i = 0; i < 250; ++i) {
    const std::string relpath = "notes/n" + std::to_string(i) + ".json";
    write(relpath, "{}");
    // Marked local with the real file's fingerprint but without a row in the backend: the state
    // the backfill is meant to repair.
    state.files[relpath] = {*fingerprint_of(file(relpath)), FileStatus::Local, {}};
  }
  ASSERT_TRUE(save_sync_state(kWs, state).ok());
  backfill_sync_rows();
  // At most 100 files go in one report, so 250 make two full ones and a rest of 50.
  EXPECT_EQ(upsert_sizes(), (std::vector<std::size_t>{100, 100, 50}));
  EXPECT_EQ(rows().size(), 250u);
  EXPECT_TRUE(diag_.contains("[backfill] workspace " + std::string(kWs) +
                             ": registering 250 legacy file(s) with sync_files"));

  // Empties the request log but not the rows; the second run finds those and so sends nothing.
  backend_.reset();
  backfill_sync_rows();  // a later launch finds nothing to report
  EXPECT_TRUE(upsert_sizes().empty());
}

TEST_F(RowBackfillTest, OnlyLocalEntriesWithAFileAndNoRowAtAllAreReported) {
  write("a.json", "{}");
  write("deleted-row.json", "{}");
  write("cloud-only.json", "{}");
  // Made and then deleted, so the backend holds a deleted row. That still counts as a row, and the
  // local file must not bring it back.
  call("/api/sync/upsert", {{"workspace_uuid", kWs}, {"files", {{{"relpath", "deleted-row.json"}, {"size", 2}}}}});
  call("/api/sync/delete-prefix", {{"workspace_uuid", kWs}, {"prefixes", {"deleted-row.json"}}});
  SyncState state;
  state.files["a.json"] = {*fingerprint_of(file("a.json")), FileStatus::Local, {}};
  state.files["deleted-row.json"] = {*fingerprint_of(file("deleted-row.json")), FileStatus::Local, {}};
  state.files["cloud-only.json"] = {"", FileStatus::CloudOnly, {}};
  // No such file was written, so there is nothing to report.
  state.files["gone.json"] = {"1:2", FileStatus::Local, {}};
  state.files["../outside.json"] = {"1:2", FileStatus::Local, {}};
  ASSERT_TRUE(save_sync_state(kWs, state).ok());
  // The file really exists beside the folder, so it is the path leading out of the workspace that
  // keeps the entry from being sent.
  testsupport::write_text(folder_.parent_path() / "outside.json", "{}");
  const std::string other = "4c5d6e7f-8a9b-4c0d-9e1f-3a4b5c6d7e8f";
  fs::create_directories(folder_.parent_path() / other);  // no legacy files: no line
  // Drops the upsert made during the setup, so the single call counted below is the backfill's
  // own.
  backend_.reset();

  backfill_sync_rows();

  auto sent = backend_.requests_to("/api/sync/upsert");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body,
            R"({"files":[{"relpath":"a.json","size":2}],"workspace_uuid":")" + std::string(kWs) + "\"}");
  EXPECT_FALSE(diag_.contains("[backfill] workspace " + other));
}

// The backfill returns nothing to check, so the log line is where the failure shows, with the
// workspace, the status and the reply's text.
TEST_F(RowBackfillTest, AWorkspaceWhoseRowsFailIsLogged) {
  backend_.script("POST", "/api/sync/rows", {.status = 503, .body = "busy"});
  backfill_sync_rows();
  EXPECT_TRUE(diag_.contains("[backfill] list rows failed for " + std::string(kWs) +
                             ": sync/rows 503: busy"));
}

}  // namespace
}  // namespace tv
