#include "app/backend/online.h"

#include <gtest/gtest.h>

#include "app/sync/sync_flags.h"
#include "base/clock.h"
#include "support/testsupport.h"

namespace tv {
namespace {

TEST(OfflineMarkers, MatchCurlsWordingExactly) {
  struct Case {
    const char* err;
    bool offline;
  } cases[] = {
      {"curl: (6) Could not resolve host: example.invalid", true},
      {"curl: (5) Could not resolve proxy: p", true},
      {"curl: (7) Failed to connect to 127.0.0.1 port 1: Connection refused", true},
      {"Network is unreachable", true},
      {"curl: (28) Operation timed out after 180001 milliseconds", true},
      {"Timeout was reached", true},
      {"curl: (28) ", true},
      {"could not resolve host", false},  // case matters
      {"curl: (28)", false},              // the number needs a blank on both sides
      {"curl: (52) Empty reply from server", false},
      {"curl: (60) SSL certificate problem", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_offline_error(c.err), c.offline) << c.err;
}

class OnlineState : public ::testing::Test {
 protected:
  void SetUp() override {
    base::set_clock(&clock_);
    ONLINE = true;
    LAST_CURL_OK_MS = 0;
    ACTIVE_TRANSFERS = 0;
  }
  void TearDown() override {
    base::set_clock(nullptr);
    ONLINE = true;
    LAST_CURL_OK_MS = 0;
    ACTIVE_TRANSFERS = 0;
  }
  base::FakeClock clock_;
  testsupport::DiagCapture diag_;
};

TEST_F(OnlineState, FirstFailureWithoutAnyCompletedRunGoesOfflineAtOnce) {
  mark_offline();
  EXPECT_FALSE(ONLINE.load());
  mark_offline();
  mark_online();
  mark_online();
  EXPECT_TRUE(ONLINE.load());
  EXPECT_EQ(diag_.lines(), (std::vector<std::string>{"[net] ONLINE: true -> false",
                                                     "[net] ONLINE: false -> true"}));
  EXPECT_EQ(LAST_CURL_OK_MS.load(), static_cast<std::uint64_t>(clock_.now_unix_ms()));
}

TEST_F(OnlineState, GraceOfTwentySecondsAfterTheLastCompletedRun) {
  mark_online();
  clock_.advance_ms(19'999);
  mark_offline();
  EXPECT_TRUE(ONLINE.load());
  clock_.advance_ms(1);
  mark_offline();
  EXPECT_FALSE(ONLINE.load());
}

TEST_F(OnlineState, NeverOfflineWhileASyncTransferRuns) {
  ACTIVE_TRANSFERS = 1;
  mark_offline();
  EXPECT_TRUE(ONLINE.load());
  ACTIVE_TRANSFERS = 0;
  mark_offline();
  EXPECT_FALSE(ONLINE.load());
}

TEST_F(OnlineState, ClockBehindTheLastRunCountsAsNoTimePassed) {
  mark_online();
  clock_.set_unix_ms(clock_.now_unix_ms() - 60'000);
  mark_offline();
  EXPECT_TRUE(ONLINE.load());
}

}  // namespace
}  // namespace tv
