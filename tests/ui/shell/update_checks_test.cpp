// The shell's update checks on a virtual loop, with the real check against
// the local backend and a desktop that records what it is asked to open.

#include "ui/shell/update_checks.h"

#include <gtest/gtest.h>

#include "app/backend/local_backend_fixture.h"
#include "app/update/update_check.h"
#include "desktop/platform.h"
#include "reactive/async/virtual_loop.h"
#include "support/testsupport.h"

namespace tv {
namespace {

using backend_test::Json;

class UpdateChecksTest : public ::testing::Test {
 protected:
  void SetUp() override { desktop::set_platform(&platform_); }
  void TearDown() override { desktop::set_platform(nullptr); }

  void release(const std::string& version) {
    backend_.control("POST", "/_control/release",
                     Json{{"version", version}, {"file", "/releases-here/Tessarvolde-linux.zip"}});
  }
  UpdateSink sink() {
    return [this](const Manifest& m) { found_.push_back(m); };
  }

  testsupport::TempHome home_;
  backend_test::LocalBackend backend_;
  rx::VirtualLoop loop_;
  rx::TaskScope scope_;
  desktop::RecordingPlatform platform_;
  std::vector<Manifest> found_;
};

TEST_F(UpdateChecksTest, MenuCheckOpensANewerVersionOnce) {
  scope_.spawn(run_update_check_from_menu(sink()));
  loop_.settle();
  EXPECT_TRUE(found_.empty());  // the feed names this version
  EXPECT_TRUE(platform_.opened_urls.empty());

  release("0.10.30");
  scope_.spawn(run_update_check_from_menu(sink()));
  loop_.settle();
  ASSERT_EQ(found_.size(), 1u);
  EXPECT_EQ(found_[0].version, "0.10.30");
  EXPECT_EQ(platform_.opened_urls,
            std::vector<std::string>{backend_.url() + "/releases/Tessarvolde-linux.zip"});

  // A failing desktop still records the update.
  platform_.open_error = base::Error("no browser");
  scope_.spawn(run_update_check_from_menu(sink()));
  loop_.settle();
  EXPECT_EQ(found_.size(), 2u);
}

TEST_F(UpdateChecksTest, PollKeepsWhatItFoundThroughLaterFailures) {
  release("0.11");
  scope_.spawn(poll_for_updates(sink()));
  loop_.settle();
  ASSERT_EQ(found_.size(), 1u);
  EXPECT_TRUE(platform_.opened_urls.empty());  // the poll opens nothing

  backend_.script("GET", "/version.json", {.status = 503, .body = "down"});
  loop_.advance(kUpdatePollPauseMs);
  EXPECT_EQ(found_.size(), 1u);
  EXPECT_EQ(backend_.requests_to("/version.json").size(), 2u);

  // Each later check that finds it sets it again.
  loop_.advance(kUpdatePollPauseMs);
  EXPECT_EQ(found_.size(), 2u);
  scope_.cancel_all();
}

TEST(UpdatePollGateTest, NoPollOutsideAnInstall) {
  // The test binary runs from the build tree.
  EXPECT_FALSE(should_poll_for_updates());
}

}  // namespace
}  // namespace tv
