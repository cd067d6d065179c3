// The first sync after sign-in against the local backend: which workspaces
// end up here, which one is current, and that a fresh install ends with one.

#include "app/sync/after_sign_in.h"

#include <thread>

#include "app/sync/cloud_workspaces.h"
#include "app/sync/sync_flags.h"
#include "app/sync/sync_status.h"
#include "sync_fixture.h"

namespace tv {
namespace {

using sync_test::wait_until;
namespace fs = std::filesystem;

class AfterSignInTest : public sync_test::SyncFixture {
 protected:
  AfterSignInTest() : SyncFixture(false) {
    // A fresh machine: no workspace folder yet.
    fs::remove_all(folder_);
  }
  // The sync status is shared by the whole process, so a message left by a failed restore could
  // otherwise reach the next test.
  ~AfterSignInTest() override { clear_sync_message(); }

  // Registers first even when deleted is set, so that the backend ends with a deletion on record
  // and not with an unknown id.
  void cloud_workspace(const std::string& id, const std::string& name, bool deleted = false) {
    call("/api/workspaces/register", {{"workspace_uuid", id}, {"name", name}});
    if (deleted) call("/api/workspaces/delete", {{"workspace_uuid", id}});
  }
  // What start_after_sign_in_restore does before it starts the thread.
  void restore() {
    PULL_IN_PROGRESS = true;
    RESTORING_WORKSPACES = true;
    // Runs on this thread, so both flags can be checked as soon as it returns. They must be down
    // after a failed restore too, since the failed listing test also comes through here.
    sync_after_sign_in();
    EXPECT_FALSE(PULL_IN_PROGRESS.load());
    EXPECT_FALSE(RESTORING_WORKSPACES.load());
  }
  static std::vector<std::string> on_disk() {
    // Sorted because the tests compare whole lists; the ids used here start with 1f, 2a and 3b, so
    // kTeam, kSolo and local are in that order.
    std::vector<std::string> ids = workspace_ids_on_disk();
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

const std::string kTeam = "1f2a3b4c-5d6e-4f7a-8b9c-0d1e2f3a4b5c";
const std::string kSolo = "2a3b4c5d-6e7f-4a8b-9c0d-1e2f3a4b5c6d";

// Covers two clouds that hold no live workspace: an empty one, and one whose sole workspace was
// deleted. In both, the empty workspace made by the window's first call is dropped and a new one
// takes its place.
TEST_F(AfterSignInTest, AFreshInstallWithoutLiveCloudWorkspacesEndsWithOneRegisteredDefault) {
  for (bool some_deleted : {false, true}) {
    testsupport::TempHome home;
    backend_test::sign_in_this_device(backend_, some_deleted ? "bo@example.com" : "al@example.com");
    if (some_deleted) cloud_workspace(kTeam, "Team", /*deleted=*/true);
    const std::string seed = current_workspace_id();  // the window's first call
    ASSERT_TRUE(is_workspace_id(seed));

    restore();

    const std::vector<std::string> ids = on_disk();
    ASSERT_EQ(ids.size(), 1u) << some_deleted;
    EXPECT_NE(ids[0], seed);
    EXPECT_EQ(current_workspace_id(), ids[0]);
    EXPECT_EQ(read_workspace_name(ids[0]), "My workspace");
    // Registration may finish after the restore has returned, so it is polled for.
    EXPECT_TRUE(wait_until([&] { return is_registered_workspace(ids[0]); }));
    EXPECT_TRUE(diag_.contains("[sync] dropped empty seed workspace " + seed));
    EXPECT_EQ(sync_status_snapshot().phase, SyncPhase::Idle);
    EXPECT_GT(sync_status_snapshot().last_synced, 0u);
  }
}

TEST_F(AfterSignInTest, WithoutCloudWorkspacesACurrentOneHoldingFilesIsRegisteredAndStaysCurrent) {
  testsupport::TempHome home;
  backend_test::sign_in_this_device(backend_, "files@example.com");
  const std::string mine = current_workspace_id();
  ASSERT_TRUE(is_workspace_id(mine));
  // One file is enough to make this workspace more than an empty seed, so the restore keeps its id
  // and registers it.
  testsupport::write_text(*app_support_dir() / "workspaces" / mine / "original-videos/v/v.mp4", "video");

  restore();

  EXPECT_EQ(current_workspace_id(), mine);
  EXPECT_EQ(on_disk(), std::vector<std::string>{mine});
  EXPECT_TRUE(wait_until([&] { return is_registered_workspace(mine); }));
  EXPECT_FALSE(diag_.contains("minting first"));
  EXPECT_EQ(sync_status_snapshot().phase, SyncPhase::Idle);
}

TEST_F(AfterSignInTest, TheWindowsFirstCallRacingTheRestoreStillLeavesOneWorkspace) {
  for (int round = 0; round < 5; ++round) {
    testsupport::TempHome home;
    backend_test::sign_in_this_device(backend_, "race" + std::to_string(round) + "@example.com");
    // Races repeated reads of the current workspace against the restore; since such a read can
    // create the seed, a badly timed one could leave a second folder.
    std::thread window([] {
      for (int i = 0; i < 50; ++i) (void)current_workspace_id();
    });
    restore();
    // Joined before the count, so no late call can change the folders, and because destroying a
    // joinable std::thread ends the program.
    window.join();
    EXPECT_EQ(on_disk().size(), 1u) << round;
    EXPECT_EQ(on_disk().front(), current_workspace_id());
  }
}

TEST_F(AfterSignInTest, CloudWorkspacesAreRestoredAndALocalOneWithFilesStays) {
  cloud_workspace(kTeam, "Team");
  cloud_workspace(kSolo, "");
  remote_put("clips/c/clip.json", "{\"c\":1}", std::nullopt, kTeam);
  const std::string local = "3b4c5d6e-7f8a-4b9c-8d0e-2f3a4b5c6d7e";
  // This id is not in the cloud. Its file keeps the folder from being dropped, but the current
  // workspace still moves to one that was restored.
  ASSERT_TRUE(set_current_workspace(local).ok());
  testsupport::write_text(folder_.parent_path() / local / "original-videos/v/v.mp4", "video");

  restore();

  EXPECT_EQ(current_workspace_id(), kTeam);
  EXPECT_EQ(on_disk(), (std::vector<std::string>{kTeam, kSolo, local}));
  EXPECT_EQ(read_workspace_name(kTeam), "Team");
  EXPECT_EQ(read_workspace_name(kSolo), kSolo);
  EXPECT_EQ(testsupport::read_text(folder_.parent_path() / kTeam / "clips/c/clip.json"), "{\"c\":1}");
  EXPECT_TRUE(diag_.contains("[sync] full sync: 2 workspace(s) to restore"));
  EXPECT_TRUE(diag_.contains("[sync] restore " + kTeam + ": 1 files to pull, 0 to delete, 0 already current"));
  EXPECT_FALSE(diag_.contains("dropped empty seed"));
}

TEST_F(AfterSignInTest, ACurrentWorkspaceInTheCloudStaysCurrentAndNothingIsDropped) {
  cloud_workspace(kTeam, "Team");
  cloud_workspace(kSolo, "Solo");
  ASSERT_TRUE(set_current_workspace(kSolo).ok());
  const std::uint64_t revision = WORKSPACE_REVISION.load();
  restore();
  EXPECT_EQ(current_workspace_id(), kSolo);
  EXPECT_EQ(on_disk(), (std::vector<std::string>{kTeam, kSolo}));
  EXPECT_EQ(WORKSPACE_REVISION.load(), revision);  // adopting existing names moves nothing
}

TEST_F(AfterSignInTest, AnIdThatIsNotAUuidFailsAloneAndTheRestoreStillEndsNormally) {
  backend_.script("POST", "/api/workspaces/list",
                  {.body = R"({"workspaces":[{"workspace_uuid":"../escape","name":"x"},)"
                           R"({"workspace_uuid":")" + kTeam + R"(","name":"Team"}]})"});
  restore();
  EXPECT_TRUE(diag_.contains("[sync] register ../escape failed: "));
  EXPECT_TRUE(diag_.contains("[sync] restore ../escape failed: workspace is not a UUID; nothing to restore"));
  EXPECT_EQ(on_disk(), (std::vector<std::string>{kTeam}));
  // Joined to the workspaces folder, ../escape would land one level up, in the folder that holds
  // workspaces.
  EXPECT_FALSE(fs::exists(folder_.parent_path().parent_path() / "escape"));
  EXPECT_EQ(current_workspace_id(), kTeam);
  EXPECT_EQ(sync_status_snapshot().phase, SyncPhase::Idle);
}

TEST_F(AfterSignInTest, AFailedListingEndsWithTheMessageAndKeepsLastSynced) {
  // A marker value: a failed restore must leave it alone, and must not mint a default workspace
  // either, as it could not learn what the cloud holds.
  SYNC_STATUS.last_synced = 7;
  backend_.script("POST", "/api/workspaces/list", {.status = 500, .body = "down"});
  restore();
  EXPECT_EQ(sync_status_snapshot().message, "restore failed: list workspaces 500: down");
  EXPECT_EQ(sync_status_snapshot().last_synced, 7u);
  EXPECT_TRUE(on_disk().empty());
}

}  // namespace
}  // namespace tv
