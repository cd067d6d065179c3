#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ui/root/app.h"
#include "app/session.h"
#include "desktop/window.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"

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
  ASSERT_TRUE(
      save_session(Session{"dev", "ref", "ana@example.org", std::nullopt, std::nullopt}).ok());
  host_.mount(rx::component(App, "App"));
  EXPECT_EQ(host_.find(".login-screen"), nullptr);
  EXPECT_NE(host_.find(".app"), nullptr);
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
