// Cloud changes the backend refused are kept and sent again until it
// accepts them.

#include "app/sync/pending_cloud_ops.h"

#include "app/sync/cloud_delete.h"
#include "app/sync/tombstones.h"
#include "base/clock.h"
#include "sync_fixture.h"

namespace tv {
namespace {

using sync_test::kWs;
using sync_test::wait_until;
namespace fs = std::filesystem;

class PendingOpsTest : public sync_test::SyncFixture {};

TEST_F(PendingOpsTest, ARefusedReportWaitsUntilTheBackendTakesIt) {
  // Two refusals: the report itself uses the first and the first retry the second, so the second
  // retry is accepted.
  backend_.script("POST", "/api/sync/upsert", {.status = 503, .body = "busy", .times = 2});
  report_sync_upsert(kWs, {{"clips/c/clip.json", 2}});
  const PendingCloudOps waiting = load_pending_cloud_ops();
  ASSERT_EQ(waiting.reports.size(), 1u);
  EXPECT_EQ(waiting.reports[0].files, (std::vector<SyncReportItem>{{"clips/c/clip.json", 2}}));

  retry_pending_cloud_ops();  // refused once more
  // Still one entry: a retry that fails keeps the report without adding a copy of it.
  EXPECT_EQ(load_pending_cloud_ops().reports.size(), 1u);
  retry_pending_cloud_ops();
  EXPECT_TRUE(load_pending_cloud_ops().empty());
  EXPECT_EQ(rows().count("clips/c/clip.json"), 1u);
}

TEST_F(PendingOpsTest, AFailedPrefixDeleteIsRetriedAndStaysTombstonedMeanwhile) {
  base::FakeClock clock(1'760'000'000'000, 0);
  base::set_clock(&clock);
  // One refusal for the delete itself and one for the first retry.
  backend_.script("POST", "/api/sync/delete-prefix", {.status = 500, .body = "oops", .times = 2});
  delete_cloud_prefixes(kWs, {"original-videos/v1/", "clips/v1/"});
  // Both prefixes are kept together as one entry for the workspace.
  ASSERT_EQ(load_pending_cloud_ops().prefix_deletes.size(), 1u);

  // Past the tombstone's life: the retry that fails again renews it, so a
  // pull still does not bring the video back.
  clock.advance_ms((kTombstoneTtlSecs + 1) * 1000);
  retry_pending_cloud_ops();
  // The clock is one second past the lifetime, so the first tombstone has run out and only a
  // renewed one can match. A tombstone on a folder prefix covers the files under it.
  EXPECT_TRUE(is_tombstoned("original-videos/v1/v1.mp4", active_tombstones()));
  retry_pending_cloud_ops();
  base::set_clock(nullptr);
  EXPECT_TRUE(load_pending_cloud_ops().empty());
  // The backend counts one deletion, the accepted one; the two refused attempts left nothing
  // behind.
  EXPECT_EQ(backend_.sync_deletions().size(), 1u);
}

TEST_F(PendingOpsTest, AWorkspaceDeleteIsTriedAtOnceAndAgainUntilAccepted) {
  const std::string ws = "0e1f2a3b-4c5d-4e6f-8a7b-9c0d1e2f3a4b";
  // The workspace has to exist in the cloud, as its list entry is examined at the end.
  call("/api/workspaces/register", {{"workspace_uuid", ws}, {"name", "Old"}});
  backend_.script("POST", "/api/workspaces/delete", {.status = 503, .body = "later"});
  queue_cloud_workspace_delete(ws);
  // The first attempt runs in the background. Waiting for its failure line makes sure the scripted
  // refusal is used up before the retry below.
  ASSERT_TRUE(wait_until([&] {
    return diag_.contains("[sync] delete workspace " + ws + " (remote) failed: delete workspace 503: later");
  }));
  EXPECT_TRUE(is_pending_workspace_delete(ws));

  retry_pending_cloud_ops();
  EXPECT_FALSE(is_pending_workspace_delete(ws));
  EXPECT_TRUE(diag_.contains("[sync] deleted workspace " + ws + " from cloud"));
  const auto listed = call("/api/workspaces/list", sync_test::Json::object())["workspaces"];
  // Deleting marks the workspace and keeps it in the list, so the test looks for the flag and not
  // for a missing entry.
  auto entry = std::ranges::find_if(listed, [&](const auto& w) { return w["workspace_uuid"] == ws; });
  ASSERT_NE(entry, listed.end());
  EXPECT_TRUE((*entry)["deleted"].get<bool>());
}

TEST(PendingFile, ReadsOnlyTheRightShape) {
  PendingCloudOps ops;
  ops.prefix_deletes = {{kWs, {"original-videos/v/", "clips/v/"}}};
  ops.reports = {{kWs, {{"a.json", 3}}}};
  ops.workspace_deletes = {kWs};
  EXPECT_EQ(parse_pending_cloud_ops(pending_cloud_ops_text(ops)), ops);
  // Absent keys mean no such operations, so an empty object is a valid, empty file.
  EXPECT_EQ(parse_pending_cloud_ops("{}"), PendingCloudOps{});
  // Wrong shapes give no value at all, which a caller can tell from an empty set of operations.
  // Among them are an object where a list belongs, an entry without its prefixes, a negative size
  // and a workspace id that is a number.
  for (const char* bad : {"", "[]", "null", R"({"reports":{}})",
                          R"({"prefix_deletes":[{"workspace_uuid":"w"}]})",
                          R"({"reports":[{"workspace_uuid":"w","files":[{"relpath":"a","size":-1}]}]})",
                          R"({"workspace_deletes":[1]})"})
    EXPECT_FALSE(parse_pending_cloud_ops(bad)) << bad;
}

}  // namespace
}  // namespace tv
