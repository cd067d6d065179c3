// Signing out ends sync's transfers and waits for its writers.

#include "app/sync/sign_out_stop.h"

#include <atomic>
#include <thread>

#include "app/backend/claim.h"
#include "app/sync/cloud_api.h"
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
  // Nor does a call carrying the session, still on disk until the wipe.
  const std::size_t seen = backend_.requests().size();
  auto rows = post_sync_call("/api/sync/rows", "sync/rows", "{}");
  ASSERT_FALSE(rows.ok());
  EXPECT_EQ(rows.error().message(), "sync stopped");
  EXPECT_EQ(backend_.requests().size(), seen);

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

TEST_F(SignOutStopTest, ACallAlreadyOnItsWayIsWaitedForBeforeTheStopReturns) {
  // The backend holds the reply until reset, so the call is still running
  // when the stop begins; the device may only be revoked after it.
  backend_.script("POST", "/api/sync/rows", {.body = R"({"rows":[]})", .delay_ms = 60'000});
  std::thread call([&] { (void)post_sync_call("/api/sync/rows", "sync/rows", R"({"from":"this test"})"); });
  ASSERT_TRUE(wait_until([&] {
    for (const auto& r : backend_.requests_to("/api/sync/rows"))
      if (r.body.find("this test") != std::string::npos) return true;
    return false;
  }));
  // Whether the stop came back before the held reply was let go (the call
  // itself cannot say: it leaves its section before the thread could note it).
  std::atomic<bool> released = false;
  std::atomic<bool> stop_returned = false;
  std::atomic<bool> returned_after_release = false;
  std::thread stop([&] {
    EXPECT_TRUE(stop_sync_for_sign_out(std::chrono::seconds(60)));
    returned_after_release = released.load();
    stop_returned = true;
  });
  ASSERT_TRUE(wait_until([] { return SYNC_SIGNED_OUT.load(); }));
  // A stop that did not wait for the call would be back at once.
  const auto look_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (!stop_returned.load() && std::chrono::steady_clock::now() < look_until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(stop_returned.load());
  released = true;
  backend_.reset();
  call.join();
  stop.join();
  EXPECT_TRUE(returned_after_release.load());
}

}  // namespace
}  // namespace tv
