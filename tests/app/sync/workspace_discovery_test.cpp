// The account's workspaces against the local backend: registration once per
// process, and discovery's adopt, delete, rename and pull.

#include "app/sync/workspace_discovery.h"

#include "app/sync/cloud_workspaces.h"
#include "app/sync/pending_cloud_ops.h"
#include "app/sync/sign_out_stop.h"
#include "app/sync/sync_status.h"
#include "base/encoding.h"
#include "base/log.h"
#include "sync_fixture.h"

namespace tv {
namespace {

using sync_test::kWs;
using sync_test::wait_until;
namespace fs = std::filesystem;

// FILL_REQUEST outlives a single test, so it is lowered on the way in and on the way out: some
// tests here check that a pass raised it, others that a pass left it alone.
class DiscoveryTest : public sync_test::SyncFixture {
 protected:
  DiscoveryTest() : SyncFixture(false) { FILL_REQUEST = false; }
  ~DiscoveryTest() override { FILL_REQUEST = false; }
  // Workspaces lie side by side, so the folder of another id is found by swapping the last part of
  // the fixture's own folder.
  fs::path folder_of(const std::string& id) const { return folder_.parent_path() / id; }
  // Goes straight to the backend and writes nothing locally, which leaves the workspace for a pass
  // to discover.
  void cloud_workspace(const std::string& id, const std::string& name) {
    call("/api/workspaces/register", {{"workspace_uuid", id}, {"name", name}});
  }
  // Stands in for the backend's own listing, so a test can send ids and entries that registration
  // would not be asked to produce.
  void list_reply(const std::string& body) {
    backend_.script("POST", "/api/workspaces/list", {.body = body});
  }
};

// Each case fills a fresh folder. A regular file at any depth below clips or audios counts; empty
// folders, workspace.json, preferences and links do not.
TEST(WorkspaceHasFiles, OnlyARegularFileInAUserFolderCounts) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool has;
  };
  const std::vector<Case> cases = {
      {"nothing", [](const fs::path&) {}, false},
      {"empty user folders", [](const fs::path& w) { fs::create_directories(w / "clips/c/deep"); }, false},
      {"name and preferences", [](const fs::path& w) {
         testsupport::write_text(w / "workspace.json", "{}");
         testsupport::write_text(w / "preferences/ui.json", "{}");
       }, false},
      {"a link to a file", [](const fs::path& w) {
         // The target lies outside the user folders, so the link is the one entry in images that
         // could be mistaken for a file.
         testsupport::write_text(w / "outside.txt", "x");
         fs::create_directories(w / "images");
         fs::create_symlink(w / "outside.txt", w / "images/link.png");
       }, false},
      {"a file deep in clips", [](const fs::path& w) { testsupport::write_text(w / "clips/a/b/c.json", "{}"); }, true},
      {"an audio", [](const fs::path& w) { testsupport::write_text(w / "audios/a.m4a", "a"); }, true},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    c.make(dir.path());
    EXPECT_EQ(workspace_has_files(dir.path()), c.has) << c.what;
  }
}

TEST_F(DiscoveryTest, AWorkspaceIsRegisteredOnceWithItsNameAndARefusalIsTriedAgain) {
  const std::string named = base::uuid_v4();  // registered once per process
  ASSERT_TRUE(write_workspace_name(named, "Team clips").ok());
  backend_.script("POST", "/api/workspaces/register", {.status = 502, .body = "gateway"});
  register_workspace(named);
  EXPECT_TRUE(diag_.contains("[sync] register " + named + " 502: gateway"));
  // The 502 left the id unregistered, so the first of these two calls sends again, and its success
  // makes the second one silent. Three calls thus make two requests.
  register_workspace(named);
  register_workspace(named);
  auto sent = backend_.requests_to("/api/workspaces/register");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].body, R"({"workspace_uuid":")" + named + R"(","name":"Team clips"})");
  EXPECT_TRUE(diag_.contains("[sync] registered workspace " + named));

  // A name of nothing but spaces counts as no name, and the id is sent in its place. A fresh id is
  // needed because the first one is already registered in this process.
  const std::string blank = base::uuid_v4();
  ASSERT_TRUE(write_workspace_name(blank, "  ").ok());
  register_workspace(blank);
  EXPECT_EQ(backend_.requests_to("/api/workspaces/register").back().body,
            R"({"workspace_uuid":")" + blank + R"(","name":")" + blank + R"("})");
}

TEST_F(DiscoveryTest, NewCloudWorkspacesArriveAndDeletedOnesGo) {
  const std::string team = "6f7a8b9c-0d1e-4f2a-9b3c-4d5e6f7a8b9c";
  const std::string gone = "7a8b9c0d-1e2f-4a3b-8c4d-5e6f7a8b9c0d";
  cloud_workspace(team, "Team");
  cloud_workspace(gone, "Old");
  call("/api/workspaces/delete", {{"workspace_uuid", gone}});
  // Without a local folder for the deleted workspace, the check that it is gone would hold even if
  // the pass removed nothing.
  fs::create_directories(folder_of(gone) / "clips");
  // The counter is shared by the whole process, so the test compares it with its value before the
  // pass and not with a fixed number.
  const std::uint64_t revision = WORKSPACE_REVISION.load();

  discovery_pass();

  EXPECT_EQ(read_workspace_name(team), "Team");
  EXPECT_FALSE(fs::exists(folder_of(gone)));
  EXPECT_TRUE(fs::exists(folder_));  // only listed workspaces are touched
  EXPECT_TRUE(diag_.contains("[sync] discovered new workspace " + team + " (Team)"));
  EXPECT_TRUE(diag_.contains("[sync] workspace " + gone + " deleted elsewhere — removing locally"));
  EXPECT_GT(WORKSPACE_REVISION.load(), revision);
  EXPECT_TRUE(FILL_REQUEST.load());
  EXPECT_EQ(backend_.requests_to("/api/sync/rows").size(), 2u);  // kWs and the new one
}

TEST_F(DiscoveryTest, HostileOrPendingIdsAreNeverAdoptedAndANamelessOneTakesItsId) {
  const std::string nameless = "8b9c0d1e-2f3a-4b4c-9d5e-6f7a8b9c0d1e";
  const std::string deleting = "9c0d1e2f-3a4b-4c5d-8e6f-7a8b9c0d1e2f";
  backend_.script("POST", "/api/workspaces/delete", {.status = 503, .body = "later"});
  queue_cloud_workspace_delete(deleting);
  // The queued delete is tried apart from this thread. Waiting for its log line makes sure the
  // first 503 has been used up and the id is still pending before the listing is scripted.
  ASSERT_TRUE(wait_until([&] { return diag_.contains("[sync] delete workspace " + deleting); }));
  list_reply(R"({"workspaces":[{"workspace_uuid":"../../escape","name":"x"},)"
             R"({"workspace_uuid":"/tmp/abs"},{"workspace_uuid":")" + deleting + R"("},)"
             R"({"workspace_uuid":")" + nameless + R"("}]})");
  // Answers a further try of the queued delete during the pass: if one succeeded, the id would no
  // longer be pending and the check below would fail.
  backend_.script("POST", "/api/workspaces/delete", {.status = 503, .body = "later"});

  discovery_pass();

  EXPECT_EQ(read_workspace_name(nameless), nameless);
  EXPECT_FALSE(fs::exists(folder_of(deleting)));
  EXPECT_TRUE(is_pending_workspace_delete(deleting));
  EXPECT_FALSE(fs::exists(folder_.parent_path().parent_path() / "escape"));
  // Folders come back in no fixed order, hence the sort. Comparing the whole list also shows any
  // other id that was adopted.
  std::vector<std::string> on_disk = workspace_ids_on_disk();
  std::sort(on_disk.begin(), on_disk.end());
  EXPECT_EQ(on_disk, (std::vector<std::string>{kWs, nameless}));
}

TEST_F(DiscoveryTest, APulledNameBumpsTheRevisionAndAFailedListingDoesNothing) {
  // Registered with an empty name, so "Renamed" can reach the workspace only through the pulled
  // workspace.json.
  call("/api/workspaces/register", {{"workspace_uuid", kWs}, {"name", ""}});
  remote_put("workspace.json", R"({"name":"Renamed"})" "\n");

  backend_.script("POST", "/api/workspaces/list", {.status = 500, .body = "down"});
  discovery_pass();
  // With no name stored locally, reading it gives the id. Had the pass gone on to pull after the
  // failed listing, this would already read "Renamed".
  EXPECT_EQ(read_workspace_name(kWs), kWs);
  EXPECT_FALSE(FILL_REQUEST.load());

  const std::uint64_t revision = WORKSPACE_REVISION.load();
  // The scripted 500 served one request, so this second pass gets the backend's real listing and
  // reaches the pull.
  discovery_pass();
  EXPECT_EQ(read_workspace_name(kWs), "Renamed");
  EXPECT_GT(WORKSPACE_REVISION.load(), revision);
}

// The sign-in's restore drops the empty seed while a pass is under way: the
// pass listed the seed's folder, and it goes before the pass refreshes its
// name. Made again, it would be an empty workspace named by its id, whose
// name file the next sweep uploads, and so a ghost on every machine.
TEST_F(DiscoveryTest, AFolderRemovedDuringThePassStaysRemoved) {
  const std::string seed = "4e5f6a7b-8c9d-4e0f-9a1b-2c3d4e5f6a7b";
  ASSERT_TRUE(write_workspace_name(seed, "My workspace").ok());
  // The seed's pull fails, which the pass reports between the pull and the
  // refresh of the name: the seed is removed at that moment.
  backend_.script("POST", "/api/sync/rows", {.status = 503, .body = "away", .times = 10});
  const fs::path seed_folder = folder_of(seed);
  const std::string removed_at = "[sync] poll error for " + seed;
  // Setting a sink hands back the one in place. It is taken out here so the new sink can pass each
  // line on to it; otherwise diag_ would miss the lines checked below.
  base::DiagSink capture = base::set_diag_sink(nullptr);
  base::set_diag_sink([&](std::string_view line) {
    capture(line);
    std::error_code ec;
    // The removal happens inside the log call, before the pass moves on to the name. The error
    // code keeps a failed removal from throwing into the pass.
    if (line.starts_with(removed_at)) fs::remove_all(seed_folder, ec);
  });

  discovery_pass();
  // The sink refers to local variables of this test, so it has to be replaced before they go out
  // of scope.
  base::set_diag_sink(capture);

  ASSERT_TRUE(diag_.contains(removed_at));
  EXPECT_FALSE(fs::exists(seed_folder));
  EXPECT_EQ(workspace_ids_on_disk(), (std::vector<std::string>{kWs}));
  EXPECT_TRUE(fs::exists(folder_ / "workspace.json"));  // the folder still there is named
}

TEST_F(DiscoveryTest, APassAfterTheSignOutStopWritesNoFolder) {
  const std::string team = "5f6a7b8c-9d0e-4f1a-8b2c-3d4e5f6a7b8c";
  cloud_workspace(team, "Team");
  ASSERT_TRUE(stop_sync_for_sign_out(std::chrono::seconds(5)));
  discovery_pass();
  // The flag is process-wide and would keep later tests from syncing, so it is lowered as soon as
  // the pass is over.
  SYNC_SIGNED_OUT = false;
  // The workspace is registered on the backend, so a missing folder is the work of the stop and
  // not of an empty listing.
  EXPECT_FALSE(fs::exists(folder_of(team)));
  EXPECT_FALSE(FILL_REQUEST.load());
}

}  // namespace
}  // namespace tv
