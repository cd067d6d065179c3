#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include "app/backend/auto_refresh.h"
#include "app/backend/ended_sign_in.h"
#include "app/backend/online.h"
#include "app/session.h"
#include "app/workspaces.h"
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

// The refresher's first check renews an expired saved session; when the
// backend refuses it (the sign-in was ended elsewhere) the window goes to
// the sign-in screen and the account's files stay.
TEST_F(AppRootTest, AnExpiredSavedSessionIsRenewedOrEndedAtTheFirstCheck) {
  ONLINE = true;
  struct Case {
    const char* reply;
    bool renewed;
  } cases[] = {
      {R"(printf '%s\n200' '{"device_token":"fresh","refresh_token":"ref2"}')", true},
      {R"(printf '%s\n401' '{"error":"sign-in revoked"}')", false},
  };
  const std::filesystem::path file = *app_support_dir() / "workspaces" /
                                     "5b0e4c52-8f1e-4a0e-9a53-1f2d3c4b5a69" / "clips" / "v" / "c" / "clip.json";
  // Time stands still: only the check made at once can refresh. Never
  // destroyed, as the refresher's detached thread sleeps on it.
  static auto* clock = new base::FakeClock(1'780'000'000'000);
  base::set_clock(clock);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    ASSERT_TRUE(
        save_session(Session{"old", "ref", "ana@example.org", "2020-01-01T00:00:00Z", std::nullopt}).ok());
    std::filesystem::create_directories(file.parent_path());
    testsupport::write_text(file, "{}");
    // The signed-in window makes requests of its own; only the refresh is answered.
    answer_curl(std::string(R"(case "$config" in
  *"/api/devices/refresh"*) )") + c.reply + R"( ;;
  *) printf '{}\n404' ;;
esac)");
    auto refreshes = [&] {
      int n = 0;
      for (const auto& call : tools_.calls("curl"))
        n += call.stdin_data.find("/api/devices/refresh") != std::string::npos;
      return n;
    };
    const int refreshes_before = refreshes();
    const long sleeps_before = clock->sleep_calls();
    // Rendered, with its effects not yet run (they run when the loop settles):
    // the refresher's first check must not depend on them.
    host_.runtime().mount(rx::component(App, "App"));

    // The first check is over once the refresher goes to sleep.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (clock->sleep_calls() == sleeps_before && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    host_.settle();
    EXPECT_EQ(refreshes() - refreshes_before, 1);
    if (c.renewed) {
      EXPECT_EQ(load_session()->device_token, "fresh");
      EXPECT_TRUE(diag_.contains("[auth] device token refreshed"));
    } else {
      EXPECT_FALSE(load_session());
      EXPECT_NE(host_.find(".login-screen"), nullptr);
      EXPECT_EQ(load_ended_sign_in()->email, "ana@example.org");
    }
    EXPECT_TRUE(std::filesystem::exists(file));

    host_.runtime().unmount_all();  // stops the refresher once it wakes
    clock->advance_ms(kRefreshCheckOnlineMs);
  }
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

// The backend ended ana's sign-in and her unsynced file stayed: ana signing
// in again keeps it (it goes up with her sync); ben is asked first, and
// only "Sign in anyway" deletes it.
TEST_F(AppRootTest, ASignInAfterAnEndedOneAsksOnlyForAnotherAccount) {
  struct Case {
    const char* who;
    const char* answer;  // "" when no question comes
    bool signed_in;
    bool file_kept;
  } cases[] = {
      {"ana@example.org", "", true, true},
      {"ben@example.org", "Cancel", false, true},
      {"ben@example.org", "Sign in anyway", true, false},
  };
  const std::filesystem::path file = *app_support_dir() / "workspaces" /
                                     "5b0e4c52-8f1e-4a0e-9a53-1f2d3c4b5a69" / "clips" / "v" / "c" / "clip.json";
  // The claim answers with the case's account; the restore that follows a
  // sign-in finds nothing.
  answer_curl(R"sh(case "$config" in
  *"/api/devices/claim"*) printf '%s\n200' "$(cat "$HOME/claim-reply.json")" ;;
  *) printf '{}\n404' ;;
esac)sh");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.who) + " " + c.answer);
    // As the ended sign-in left things: no session, the address kept, the file.
    ASSERT_TRUE(save_session(Session{"d", "r", "ana@example.org", std::nullopt, std::nullopt}));
    end_refused_sign_in(Session{"d", "r", "ana@example.org", std::nullopt, std::nullopt});
    std::filesystem::create_directories(file.parent_path());
    testsupport::write_text(file, "{}");
    testsupport::write_text(home_.path() / "claim-reply.json",
                            fmt::format(R"({{"device_token":"dt","refresh_token":"rt","email":"{}"}})", c.who));
    host_.mount(rx::component(App, "App"));
    open_urls({"tessarvolde://auth/callback?claim_code=one-time"});
    host_.settle();
    if (*c.answer) {
      ASSERT_NE(host_.find(".login-screen"), nullptr);
      EXPECT_EQ(rx::headless::text_content(host_.get(".confirm-title")), "Sign in as ben@example.org?");
      EXPECT_EQ(rx::headless::text_content(host_.get(".confirm-message")),
                "1 file of ana@example.org on this computer is not synced yet and will be deleted.");
      host_.click(host_.get_text(c.answer));
      host_.settle();
    }
    EXPECT_EQ(host_.find(".confirm-card"), nullptr);
    EXPECT_EQ(host_.find(".login-screen") == nullptr, c.signed_in);
    EXPECT_EQ(load_session().has_value(), c.signed_in);
    EXPECT_EQ(std::filesystem::exists(file), c.file_kept);
    // Kept until a sign-in settles whose account the files are.
    EXPECT_EQ(load_ended_sign_in().has_value(), !c.signed_in);
    host_.runtime().unmount_all();
    (void)delete_session_file();
  }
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
