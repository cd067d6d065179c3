#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include "app/backend/auto_refresh.h"
#include "app/backend/online.h"
#include "app/session.h"
#include "base/clock.h"
#include "desktop/stylesheet_colour.h"
#include "desktop/window.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"
#include "ui/root/app.h"
#include "ui/social/analytics/analytics_refresh.h"

namespace tv {
namespace {

using rx::headless::HeadlessHost;

class AppRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TESSARVOLDE_BACKEND_URL", "http://127.0.0.1:9", 1);
    desktop::set_main_window(&window_);
  }
  void TearDown() override {
    host_.runtime().unmount_all();
    desktop::set_main_window(nullptr);
    unsetenv("TESSARVOLDE_BACKEND_URL");
  }
  // curl runs `answer` (shell) with the request's config in $config, which
  // each call also keeps as its stdin.
  void answer_curl(const std::string& answer) {
    tools_.add_script("curl", "config=\n"
                              "while IFS= read -r line; do config=\"$config$line\n\"; done\n"
                              "printf '%s' \"$config\" > \"$_fk_call/stdin\"\n" +
                                  answer);
  }
  void open_urls(std::vector<std::string> urls) {
    desktop::WindowEvent e(desktop::WindowEvent::Kind::OpenedUrls);
    e.urls = std::move(urls);
    window_.emit(e);
    host_.settle();
  }

  testsupport::TempHome home_;
  testsupport::FakeTools tools_;
  testsupport::DiagCapture diag_;
  desktop::FakeWindow window_;
  HeadlessHost host_;
};

// The window behind the page takes the stylesheet's background before the
// page paints; a light or missing one would flash at every start.
TEST(GlobalStylesheet, GivesTheWindowADarkBackground) {
  const auto bg = desktop::css_custom_property(*global_stylesheet(), "--bg");
  ASSERT_TRUE(bg.has_value());
  GdkRGBA colour{};
  ASSERT_TRUE(gdk_rgba_parse(&colour, bg->c_str())) << *bg;
  EXPECT_LT(colour.red + colour.green + colour.blue, 0.6) << *bg;
  EXPECT_EQ(colour.alpha, 1.0);
}

TEST_F(AppRootTest, SignedOutShowsTheLoginScreenWithTheStylesheet) {
  host_.mount(rx::component(App, "App"));
  EXPECT_NE(host_.find(".login-screen .login-card"), nullptr);
  EXPECT_EQ(host_.find(".app"), nullptr);
  const std::string css = rx::headless::text_content(host_.get("style"));
  for (const char* cls :
       {".login-screen", ".login-card", ".login-title", ".login-blurb", ".login-email-highlight",
        ".login-input", ".login-btn", ".login-btn--primary", ".login-btn--google",
        ".login-google-icon", ".login-divider", ".login-divider-line", ".login-error"})
    EXPECT_NE(css.find(std::string(cls) + " {"), std::string::npos) << cls;
}

TEST_F(AppRootTest, ASavedSessionGoesStraightToTheMainWindow) {
  // Far from expiry, so the refresher has nothing to do.
  ASSERT_TRUE(
      save_session(Session{"dev", "ref", "ana@example.org", "2999-01-01T00:00:00Z", std::nullopt})
          .ok());
  host_.mount(rx::component(App, "App"));
  EXPECT_EQ(host_.find(".login-screen"), nullptr);
  EXPECT_NE(host_.find(".app"), nullptr);
}

TEST_F(AppRootTest, AnExpiredSavedSessionIsRefreshedAtTheFirstCheck) {
  ONLINE = true;
  ASSERT_TRUE(
      save_session(Session{"old", "ref", "ana@example.org", "2020-01-01T00:00:00Z", std::nullopt})
          .ok());
  // The signed-in window makes requests of its own; only the refresh is answered.
  answer_curl(R"(case "$config" in
  *"/api/devices/refresh"*) printf '%s\n200' '{"device_token":"fresh","refresh_token":"ref2"}' ;;
  *) printf '{}\n404' ;;
esac)");
  // Time stands still: only the check made at once can refresh. Never
  // destroyed, as the refresher's detached thread sleeps on it.
  static auto* clock = new base::FakeClock(1'780'000'000'000);
  base::set_clock(clock);
  const long sleeps_before = clock->sleep_calls();
  // Rendered, with its effects not yet run (they run when the loop settles):
  // the refresher's first check must not depend on them.
  host_.runtime().mount(rx::component(App, "App"));

  // The first check is over once the refresher goes to sleep.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (clock->sleep_calls() == sleeps_before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  host_.settle();
  int refreshes = 0;
  for (const auto& call : tools_.calls("curl"))
    refreshes += call.stdin_data.find("/api/devices/refresh") != std::string::npos;
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(load_session()->device_token, "fresh");
  EXPECT_TRUE(diag_.contains("[auth] device token refreshed"));

  host_.runtime().unmount_all();  // stops the refresher once it wakes
  clock->advance_ms(kRefreshCheckOnlineMs);
  base::set_clock(nullptr);
}

// The metrics refresh belongs to the window, not to the Analytics page: it
// runs with no page open, and a second loop would double every request.
TEST_F(AppRootTest, StartsTheAnalyticsRefreshOnceForTheWindow) {
  ONLINE = true;
  ASSERT_TRUE(
      save_session(Session{"dev", "ref", "ana@example.org", "2999-01-01T00:00:00Z", std::nullopt})
          .ok());
  answer_curl(R"(printf '{}\n200')");
  host_.mount(rx::component(App, "App"));
  ASSERT_NE(host_.find(".app"), nullptr);
  auto refreshes = [&] {
    int n = 0;
    for (const auto& call : tools_.calls("curl"))
      n += call.stdin_data.find("/api/analytics/refresh") != std::string::npos;
    return n;
  };

  host_.advance(kAnalyticsFirstTickMs - 1);
  EXPECT_EQ(refreshes(), 0);
  host_.advance(1);
  EXPECT_EQ(refreshes(), 1);
  host_.advance(kAnalyticsTickGapMs);
  EXPECT_EQ(refreshes(), 2);
}

TEST_F(AppRootTest, ASignInDeepLinkClaimsSavesAndLeavesTheLoginScreen) {
  tools_.add(
      "curl",
      {{"{\"device_token\":\"dt\",\"refresh_token\":\"rt\",\"email\":\"ana@example.org\"}\n200", "",
        0}});
  host_.mount(rx::component(App, "App"));
  ASSERT_NE(host_.find(".login-screen"), nullptr);
  open_urls({"tessarvolde://auth/callback?claim_code=one-time"});
  EXPECT_EQ(window_.raised, 1);
  EXPECT_EQ(host_.find(".login-screen"), nullptr);
  // The first restore after a sign-in shows its card until it ends.
  EXPECT_TRUE(host_.find(".app") || host_.find(".restore-overlay"));
  auto saved = load_session();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->device_token, "dt");
  EXPECT_TRUE(diag_.contains("[auth] signed in via deep link"));
}

TEST_F(AppRootTest, AFailedClaimLeavesTheUserSignedOut) {
  tools_.add("curl", {{"{\"error\":\"code already used\"}\n401", "", 0}});
  host_.mount(rx::component(App, "App"));
  open_urls({"tessarvolde://auth?claim_code=used"});
  EXPECT_NE(host_.find(".login-screen"), nullptr);
  EXPECT_FALSE(load_session().has_value());
  EXPECT_TRUE(diag_.contains("[auth] claim failed: claim rejected (HTTP 401): code already used"));
}

TEST_F(AppRootTest, SocialLinksBumpTheCounterAndChangeNothingElse) {
  host_.mount(rx::component(App, "App"));
  open_urls({"tessarvolde://social-connected?username=a%20b", "tessarvolde://social-error"});
  EXPECT_TRUE(diag_.contains("[deeplink] social-connected → social_refresh now 1"));
  EXPECT_TRUE(diag_.contains("[auth] X account connected: @a b"));
  EXPECT_TRUE(diag_.contains("[deeplink] social-error: unknown"));
  EXPECT_EQ(window_.raised, 1);  // once per event, not per URL
  EXPECT_NE(host_.find(".login-screen"), nullptr);
}

}  // namespace
}  // namespace tv
