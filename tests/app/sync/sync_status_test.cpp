/*
 * Writes the sync status through its setters or straight into its fields and checks what a
 * snapshot makes of it: the phase, the message and the files still to do.
 */
#include "app/sync/sync_status.h"

#include <gtest/gtest.h>

#include "app/backend/online.h"

namespace tv {
namespace {

// The status is process-wide: each test leaves it as it found it.
class SyncStatusTest : public ::testing::Test {
 protected:
  ~SyncStatusTest() override {
    SYNC_STATUS.reset();
    ONLINE = true;
  }
};

TEST_F(SyncStatusTest, StartsIdleAndEmpty) {
  auto s = sync_status_snapshot();
  EXPECT_EQ(s.phase, SyncPhase::Idle);
  EXPECT_EQ(s.files_total + s.files_done + s.bytes_total + s.bytes_done + s.last_synced, 0u);
  EXPECT_EQ(s.message, "");
}

TEST_F(SyncStatusTest, MessageSetsPhaseByReachabilityAndClearingKeepsIt) {
  ONLINE = false;
  // The phase is chosen from ONLINE as it stands at this call, so the flag has to be set first.
  set_sync_message("sync failed: x");
  EXPECT_EQ(sync_status_snapshot().phase, SyncPhase::Offline);
  ONLINE = true;
  set_sync_message("sync failed: y");
  auto s = sync_status_snapshot();
  EXPECT_EQ(s.phase, SyncPhase::Idle);
  EXPECT_EQ(s.message, "sync failed: y");
  SYNC_STATUS.set_phase(SyncPhase::Uploading);
  clear_sync_message();
  s = sync_status_snapshot();
  EXPECT_EQ(s.phase, SyncPhase::Uploading);
  EXPECT_EQ(s.message, "");
}

TEST_F(SyncStatusTest, UnknownPhasesReadIdleAndRemainingNeverWraps) {
  for (std::uint8_t raw : {1, 5, 7, 255}) {
    SYNC_STATUS.phase = raw;
    EXPECT_EQ(sync_status_snapshot().phase, SyncPhase::Idle) << int(raw);
  }
  SYNC_STATUS.files_total = 3;
  SYNC_STATUS.files_done = 5;
  // In unsigned arithmetic 3 minus 5 would wrap to a huge number; the result stops at 0 instead.
  EXPECT_EQ(files_remaining(sync_status_snapshot()), 0u);
  SYNC_STATUS.files_done = 1;
  EXPECT_EQ(files_remaining(sync_status_snapshot()), 2u);
}

}  // namespace
}  // namespace tv
