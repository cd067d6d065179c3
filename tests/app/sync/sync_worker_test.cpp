// The sync worker's loop on a clock of its own: when upload cycles and
// sweeps run, which workspace it watches, and what it does after a cycle
// that failed or left something behind.

#include "app/sync/sync_worker.h"

#include "app/backend/online.h"
#include "app/sync/cloud_workspaces.h"
#include "app/sync/sync_flags.h"
#include "app/sync/sync_status.h"
#include "base/encoding.h"
#include "sync_fixture.h"

namespace tv {
namespace {

using sync_test::kWs;
using sync_test::wait_until;
namespace fs = std::filesystem;

class SyncWorkerTest : public sync_test::SyncFixture {
 protected:
  SyncWorkerTest() {
    ONLINE = true;
    EXPECT_TRUE(set_current_workspace(kWs).ok());
  }
  ~SyncWorkerTest() override {
    ONLINE = true;
    PULL_IN_PROGRESS = false;
    clear_sync_message();
  }

  // Turns, then moves the clock on by `ms` and turns once more.
  void after(std::int64_t ms) {
    clock_.advance_ms(ms);
    worker_.turn();
  }
  std::size_t presigns() { return backend_.requests_to("/api/workspaces/sync/presign").size(); }
  // A change whose cycle the backend refuses; the cycles run so far.
  std::uint64_t fail_a_cycle() {
    worker_.turn();
    after(500);
    backend_.script("POST", "/api/workspaces/sync/presign", {.status = 500, .body = "down"});
    write("clips/c/clip.json", "{}");
    worker_.turn();
    after(500);
    return worker_.cycles();
  }

  base::FakeClock clock_{1'700'000'000'000, 0};
  SyncWorker worker_{clock_, SyncWorkerTimings{.turn_wait = std::chrono::milliseconds(20)}};
};

TEST_F(SyncWorkerTest, OneSaveGivesOneCycleHalfASecondLater) {
  worker_.turn();
  EXPECT_EQ(worker_.watched_workspace(), std::string(kWs));
  after(499);
  EXPECT_EQ(worker_.cycles(), 0u);
  after(1);  // the cycle that follows every new watch
  EXPECT_EQ(worker_.cycles(), 1u);
  EXPECT_FALSE(worker_.dirty());

  write("clips/c/clip.json", "{}");
  worker_.turn();
  EXPECT_TRUE(worker_.dirty());
  after(499);
  EXPECT_EQ(worker_.cycles(), 1u);
  after(1);
  EXPECT_EQ(worker_.cycles(), 2u);
  EXPECT_EQ(presigns(), 1u);
  EXPECT_EQ(rows().count("clips/c/clip.json"), 1u);
}

TEST_F(SyncWorkerTest, SavesEvery200msForThreeSecondsGiveOneCycleAfterTheLast) {
  worker_.turn();
  after(500);
  const std::uint64_t before = worker_.cycles();
  for (int i = 0; i < 15; ++i) {
    write("clips/c/clip.json", "{\"n\":" + std::to_string(i) + "}");
    worker_.turn();
    after(200);
  }
  EXPECT_EQ(worker_.cycles(), before);
  after(299);
  EXPECT_EQ(worker_.cycles(), before);
  after(1);
  EXPECT_EQ(worker_.cycles(), before + 1);
  EXPECT_EQ(presigns(), 1u);
}

TEST_F(SyncWorkerTest, AnIdThatIsNotALowerCaseUuidGetsNoWatch) {
  for (const std::string id : {"5B0C2A8E-7D41-4F3A-9E62-1C8D3F7A2B90", "not-a-workspace"}) {
    ASSERT_TRUE(set_current_workspace(id).ok());
    worker_.turn();
    EXPECT_FALSE(worker_.watched_workspace()) << id;
    write("clips/c/clip.json", id);
    after(1000);
    EXPECT_EQ(worker_.cycles(), 0u) << id;
  }
}

TEST_F(SyncWorkerTest, ASwitchWhileOfflineMovesTheWatchAndSweepsWaitForTheBackend) {
  ONLINE = false;
  worker_.turn();
  const std::string other = "0d9f6c1e-2b3a-4c5d-8e7f-9a0b1c2d3e4f";
  ASSERT_TRUE(set_current_workspace(other).ok());
  worker_.turn();
  EXPECT_EQ(worker_.watched_workspace(), other);
  // Nothing to send: a request that reached the backend would mark it online.
  after(500);
  EXPECT_EQ(worker_.cycles(), 1u);
  after(60'000);
  EXPECT_EQ(worker_.sweeps(), 0u);

  ONLINE = true;
  after(1);
  EXPECT_EQ(worker_.sweeps(), 1u);
  after(19'999);
  EXPECT_EQ(worker_.sweeps(), 1u);
  after(1);
  EXPECT_EQ(worker_.sweeps(), 2u);
}

TEST_F(SyncWorkerTest, ThePeriodicSweepUploadsAndRegistersTheOtherWorkspacesWithFiles) {
  const std::string with_files = base::uuid_v4();  // registered once per process
  const std::string empty = base::uuid_v4();
  testsupport::write_text(folder_.parent_path() / with_files / "images/a-small.webp", "w");
  fs::create_directories(folder_.parent_path() / empty / "clips");
  write("audios/a.m4a", "a");
  worker_.turn();
  after(500);
  ASSERT_TRUE(wait_until([&] { return is_registered_workspace(kWs); }));
  backend_.reset();

  after(20'000);
  EXPECT_EQ(worker_.sweeps(), 1u);
  EXPECT_TRUE(is_registered_workspace(with_files));
  EXPECT_FALSE(is_registered_workspace(empty));
  auto registered = backend_.requests_to("/api/workspaces/register");
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_NE(registered[0].body.find(with_files), std::string::npos);
  // Only the other workspace had something to send.
  auto presigned = backend_.requests_to("/api/workspaces/sync/presign");
  ASSERT_EQ(presigned.size(), 1u);
  EXPECT_NE(presigned[0].body.find(with_files), std::string::npos);
}

TEST_F(SyncWorkerTest, ARefusedRegistrationOfTheCurrentWorkspaceIsTriedAgainBySweeps) {
  const std::string ws = base::uuid_v4();
  ASSERT_TRUE(set_current_workspace(ws).ok());
  testsupport::write_text(folder_.parent_path() / ws / "clips/c/clip.json", "{}");
  backend_.script("POST", "/api/workspaces/register", {.status = 503, .body = "busy"});
  worker_.turn();
  ASSERT_TRUE(wait_until([&] { return diag_.contains("[sync] register " + ws + " 503: busy"); }));
  EXPECT_FALSE(is_registered_workspace(ws));
  after(20'000);
  EXPECT_TRUE(is_registered_workspace(ws));
}

TEST_F(SyncWorkerTest, AGatedCycleStaysDirtyAndTriesAgainAfterItsPause) {
  worker_.turn();
  after(500);
  PULL_IN_PROGRESS = true;
  write("clips/c/clip.json", "{}");
  worker_.turn();
  after(500);
  EXPECT_TRUE(worker_.dirty());
  EXPECT_EQ(rows().count("clips/c/clip.json"), 0u);

  PULL_IN_PROGRESS = false;
  after(4'999);
  EXPECT_EQ(rows().count("clips/c/clip.json"), 0u);
  after(1);
  EXPECT_FALSE(worker_.dirty());
  EXPECT_EQ(rows().count("clips/c/clip.json"), 1u);
}

TEST_F(SyncWorkerTest, AFailedCycleShowsItsErrorPausesTenSecondsAndStaysDirty) {
  const std::uint64_t failed = fail_a_cycle();
  // The backend answered, unable to sign: the file waits, counted.
  EXPECT_EQ(sync_status_snapshot().message, "sync failed: 1 file waiting: presign 500: down");
  EXPECT_EQ(sync_status_snapshot().phase, SyncPhase::Offline);
  EXPECT_TRUE(diag_.contains("[sync] cycle failed for " + std::string(kWs) + ": presign 500: down"));

  write("clips/c/other.json", "{}");  // a change during the pause waits for it
  worker_.turn();
  after(9'999);
  EXPECT_EQ(worker_.cycles(), failed);
  after(1);
  EXPECT_EQ(worker_.cycles(), failed + 1);
  EXPECT_FALSE(worker_.dirty());
  EXPECT_EQ(rows().count("clips/c/clip.json"), 1u);
  EXPECT_EQ(rows().count("clips/c/other.json"), 1u);
}

// Each retry walks the whole workspace: while the backend is unreachable an
// unchanged folder is not walked every pause, yet a change is kept and sent
// as soon as the backend answers again.
TEST_F(SyncWorkerTest, AFailedCycleWhileOfflineWaitsForTheBackendInsteadOfRetrying) {
  const std::uint64_t failed = fail_a_cycle();
  const std::size_t asked = presigns();
  ONLINE = false;  // what a network failure of that request leaves

  after(10'000);
  after(60'000);
  EXPECT_EQ(worker_.cycles(), failed);
  EXPECT_EQ(presigns(), asked);

  write("clips/c/other.json", "{}");  // kept for the backend's return
  worker_.turn();
  after(500);
  EXPECT_TRUE(worker_.dirty());
  EXPECT_EQ(worker_.cycles(), failed);

  ONLINE = true;
  after(1);
  EXPECT_EQ(worker_.cycles(), failed + 1);
  EXPECT_FALSE(worker_.dirty());
  EXPECT_EQ(rows().count("clips/c/clip.json"), 1u);
  EXPECT_EQ(rows().count("clips/c/other.json"), 1u);
}

TEST_F(SyncWorkerTest, StillOfflineAFailedCycleIsProbedAgainAfterFiveMinutes) {
  const std::uint64_t failed = fail_a_cycle();
  ONLINE = false;
  after(299'999);
  EXPECT_EQ(worker_.cycles(), failed);
  after(1);
  EXPECT_EQ(worker_.cycles(), failed + 1);
}

TEST_F(SyncWorkerTest, TheRealtimeSideCanWakeAnUploadAndAskForAPullAfterTheRunningOne) {
  worker_.turn();
  after(500);
  const std::uint64_t before = worker_.cycles();
  wake_upload_cycle();
  worker_.turn();
  EXPECT_TRUE(worker_.dirty());
  after(500);
  EXPECT_EQ(worker_.cycles(), before + 1);

  remote_put("clips/c/theirs.json", "{}");
  PULL_IN_PROGRESS = true;
  request_pull_after_running(kWs);
  after(1);
  EXPECT_FALSE(fs::exists(file("clips/c/theirs.json")));
  PULL_IN_PROGRESS = false;
  after(1);
  EXPECT_TRUE(fs::exists(file("clips/c/theirs.json")));
}

}  // namespace
}  // namespace tv
