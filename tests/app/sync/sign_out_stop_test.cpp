// Signing out ends sync's transfers and waits for its writers.

#include "app/sync/sign_out_stop.h"

#include "app/backend/claim.h"
#include "app/sync/sync_flags.h"
#include "app/sync/sync_state.h"
#include "app/sync/transfers.h"
#include "app/sync/upload_sweep.h"
#include "sync_fixture.h"

namespace tv {
namespace {

using sync_test::kWs;
using sync_test::wait_until;
namespace fs = std::filesystem;

class SignOutStopTest : public sync_test::SyncFixture {
 protected:
  ~SignOutStopTest() override { SYNC_SIGNED_OUT = false; }
};

TEST_F(SignOutStopTest, NoSyncWriteLandsAfterTheStopReturns) {
  // Long enough at the upload rate to be cut in the middle.
  write("clips/v.mp4", std::string(6 << 20, 'v'));
  std::optional<base::Result<SweepOutcome>> swept;
  std::thread pass([&] { swept = upload_sweep(kWs, folder_); });
  ASSERT_TRUE(wait_until([&] {
    for (const auto& r : backend_.requests())
      if (r.method == "PUT") return true;
    return false;
  }));
  EXPECT_TRUE(stop_sync_for_sign_out(std::chrono::seconds(30)));
  const auto state_file = *sync_state_path(kWs);
  const bool had_state = fs::exists(state_file);
  pass.join();
  ASSERT_TRUE(swept && swept->ok());
  EXPECT_FALSE(swept->value().complete);
  EXPECT_EQ(fs::exists(state_file), had_state);
  EXPECT_EQ(load_sync_state(kWs).files.count("clips/v.mp4"), 0u);

  // Nothing new starts while signed out.
  auto get = curl_download_file(backend_.url() + "/storage/x", file("a.json"));
  ASSERT_FALSE(get.ok());
  EXPECT_EQ(get.error().message(), "sync stopped");
  EXPECT_FALSE(fs::exists(file("a.json")));

  // Signing in again lets sync write.
  PULL_IN_PROGRESS = false;
  ASSERT_TRUE(start_after_sign_in_restore([] {
    PULL_IN_PROGRESS = false;
    RESTORING_WORKSPACES = false;
  }));
  EXPECT_FALSE(SYNC_SIGNED_OUT.load());
  ASSERT_TRUE(wait_until([] { return !PULL_IN_PROGRESS.load(); }));
  auto again = upload_sweep(kWs, folder_);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->complete);
  EXPECT_EQ(load_sync_state(kWs).files.count("clips/v.mp4"), 1u);
}

}  // namespace
}  // namespace tv
