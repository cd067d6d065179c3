// The background analytics refresh on the virtual loop: first at 20 s,
// then 180 s after each tick ends (a slow request pushes the next one back),
// nothing while offline or signed out, and a skipped tick waits its turn.

#include "ui/social/analytics/analytics_refresh.h"

#include <gtest/gtest.h>

#include "app/backend/online.h"
#include "reactive/async/sleep.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv {
namespace {

struct LoopProbe {
  rx::Signal<std::optional<Session>> session;
  std::vector<std::int64_t> started;  // loop time of each request
  std::int64_t request_ms = 0;        // how long each request takes
};
LoopProbe* g_probe = nullptr;

rx::Task<void> fake_tick(Session) {
  g_probe->started.push_back(rx::executor().now_ms());
  co_await rx::sleep_ms(g_probe->request_ms);
}

rx::El RootWithLoop(rx::Cx& cx) {
  cx.once([&] {
    cx.spawn(run_analytics_refresh_loop(g_probe->session, fake_tick));
    return true;
  });
  return rx::el("div");
}

class AnalyticsRefreshLoop : public ::testing::Test {
 protected:
  AnalyticsRefreshLoop() {
    g_probe = &probe_;
    // A request that failed in an earlier test of this process may have
    // marked the app offline.
    ONLINE.store(true);
  }
  ~AnalyticsRefreshLoop() override {
    g_probe = nullptr;
    ONLINE.store(true);
  }
  void sign_in() { probe_.session.set(Session{"dev", "ref", "a@b.c", std::nullopt, std::nullopt}); }

  LoopProbe probe_;
  rx::headless::HeadlessHost host_;
};

TEST_F(AnalyticsRefreshLoop, FirstAtTwentySecondsThenAfterEachTickEnds) {
  probe_.request_ms = 5'000;
  host_.mount(rx::component(RootWithLoop));
  host_.advance(10'000);
  sign_in();  // signed in 10 s after the start: the 20 s tick still asks
  host_.advance(kAnalyticsFirstTickMs - 10'000 - 1);
  EXPECT_TRUE(probe_.started.empty());
  host_.advance(1);
  host_.advance(5'000 + kAnalyticsTickGapMs);
  host_.advance(5'000 + kAnalyticsTickGapMs);
  EXPECT_EQ(probe_.started, (std::vector<std::int64_t>{20'000, 205'000, 390'000}));
}

TEST_F(AnalyticsRefreshLoop, NothingWhileOfflineOrSignedOut) {
  host_.mount(rx::component(RootWithLoop));
  host_.advance(kAnalyticsFirstTickMs);  // signed out: skipped
  sign_in();
  ONLINE.store(false);
  host_.advance(kAnalyticsTickGapMs);  // offline: skipped
  host_.advance(kAnalyticsTickGapMs);
  EXPECT_TRUE(probe_.started.empty());
  ONLINE.store(true);
  host_.advance(kAnalyticsTickGapMs - 1);  // back online: waits for the next tick
  EXPECT_TRUE(probe_.started.empty());
  host_.advance(1);
  EXPECT_EQ(probe_.started, (std::vector<std::int64_t>{20'000 + 3 * kAnalyticsTickGapMs}));
}

}  // namespace
}  // namespace tv
