/*
 * Drives a mounted login screen through a headless DOM and checks what it shows, logs and passes
 * on. A typed address is submitted with Enter or the button, goes out through a curl whose reply
 * the test scripts, and ends in either an inbox card or an error beside the kept address. The
 * scripted reply has to be registered before the submit, because clicks and key presses here
 * return after the request has finished. URLs opened in a browser are recorded by the platform
 * object, and log lines by the capture, so the tests compare those as well as the page.
 */
#include <chrono>
#include <cstdlib>
#include <thread>
#include <string>

#include <gtest/gtest.h>

#include "app/backend/magic_link.h"
#include "ui/login/login_screen.h"
#include "desktop/platform.h"
#include "desktop/window.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"

namespace tv {
namespace {

using base::json::Json;
using rx::headless::DomNode;
using rx::headless::HeadlessHost;
using testsupport::FakeTools;

class LoginScreenTest : public ::testing::Test {
 protected:
  // The backend address and the platform are in place before the mount, so the screen's first
  // render already sees them. The Google test expects its URL to start with this address.
  void SetUp() override {
    setenv("TESSARVOLDE_BACKEND_URL", "http://127.0.0.1:9", 1);
    desktop::set_platform(&platform_);
    host_.mount(rx::component(LoginScreen, "LoginScreen"));
  }
  void TearDown() override {
    // The global pointer refers to a member of this fixture, so it is cleared before the members
    // are destroyed.
    desktop::set_platform(nullptr);
    unsetenv("TESSARVOLDE_BACKEND_URL");
  }

  // curl answers with `body` and the status line the runner asks for.
  void backend_answers(int status, const std::string& body) {
    // The status is the last line of standard output, after the body: (200, "{}") prints "{}", a
    // newline and 200. Standard error is empty and the exit code is 0 even for an HTTP error such
    // as 429, so a refusal has to be recognised from that line.
    tools_.add("curl", {{body + "\n" + std::to_string(status), "", 0}});
  }
  // Looked up again at each use, because the node goes away when the inbox card replaces the form;
  // null then means that there is no address field.
  DomNode* field() { return host_.find(".login-input"); }
  DomNode* primary() { return host_.find(".login-btn--primary"); }
  // A missing error element and an empty one both give "", so tests that need the element to be
  // absent look for .login-error themselves.
  std::string error_text() {
    DomNode* e = host_.find(".login-error");
    return e ? rx::headless::text_content(e) : "";
  }
  // Delivers a key-down without settling, so the state while the request
  // runs can be seen.
  void press_enter_without_settling() {
    // Builds the key event by hand, addressed to the field by its node id, instead of using
    // host_.key, which would let the request run to its end.
    host_.runtime().deliver(Json{
        {"kind", "__ev"}, {"id", field()->id}, {"type", "keydown"}, {"data", {{"key", "Enter"}}}}
                                .dump());
    host_.loop().run_ready();
  }
  // Keeps the order of the log. rfind with position 0 matches at the start alone, so a line that
  // mentions [login] further on is left out.
  std::vector<std::string> login_lines() {
    std::vector<std::string> out;
    for (const auto& l : diag_.lines())
      if (l.rfind("[login]", 0) == 0) out.push_back(l);
    return out;
  }

  // Members are destroyed in reverse order: host_ goes first, while the platform, the log capture,
  // the fake tools and the home directory it may use still exist.
  testsupport::TempHome home_;
  FakeTools tools_;
  testsupport::DiagCapture diag_;
  desktop::RecordingPlatform platform_;
  HeadlessHost host_;
};

TEST_F(LoginScreenTest, ShowsTheAddressCard) {
  EXPECT_EQ(rx::headless::text_content(host_.get(".login-screen .login-card .login-title")),
            "Sign in to Tessarvolde");
  DomNode* in = field();
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(*in->attr("type"), "text");
  EXPECT_EQ(*in->attr("autocomplete"), "off");
  EXPECT_EQ(*in->attr("spellcheck"), "false");
  EXPECT_EQ(rx::headless::text_content(primary()), "Send sign-in link");
  EXPECT_EQ(host_.find(".login-error"), nullptr);
  EXPECT_EQ(host_.find_all(".login-divider .login-divider-line").size(), 2u);
  DomNode* icon = host_.get(".login-btn--google .login-google-icon");
  // The icon is inline markup without text, so fragments of its source are searched for instead of
  // its text content.
  EXPECT_NE(icon->inner_html.find("viewBox=\"0 0 18 18\""), std::string::npos);
  EXPECT_NE(icon->inner_html.find("#EA4335"), std::string::npos);
  EXPECT_EQ(rx::headless::text_content(host_.get(".login-btn--google")), "Continue with Google");
}

// The team CA the settings name cannot be read: every sign-in would fail, so
// the card says so before the first one.
TEST_F(LoginScreenTest, ATeamCaFileThatCannotBeReadIsSaidAtOnce) {
  testsupport::write_text(home_.path() / "Library/Application Support/Tessarvolde/backend-settings.txt",
                          "TESSARVOLDE_CA_FILE=/nowhere/team-ca.pem\n");
  // host_ was mounted in SetUp, before the settings file was written, so a second host is needed
  // to see what a screen shows when it starts with that file.
  HeadlessHost fresh;
  fresh.mount(rx::component(LoginScreen, "LoginScreen"));
  DomNode* error = fresh.find(".login-card .login-error");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(rx::headless::text_content(error),
            "TESSARVOLDE_CA_FILE (in backend-settings.txt) names /nowhere/team-ca.pem, which cannot be read: "
            "No such file or directory");
}

TEST_F(LoginScreenTest, ABlankAddressDoesNothing) {
  // An answer is registered although no request should go out: one sent by mistake would then show
  // up in the recorded calls.
  backend_answers(200, "{}");
  host_.input(field(), "   \t ");
  host_.key(field(), "Enter");
  host_.click(primary());
  EXPECT_TRUE(tools_.calls("curl").empty());
  EXPECT_TRUE(login_lines().empty());
  EXPECT_EQ(rx::headless::text_content(primary()), "Send sign-in link");
}

TEST_F(LoginScreenTest, ATrimmedAddressIsSentOnceAndTheInboxCardShowsIt) {
  // The body is not JSON on purpose: with status 200 the screen moves on whatever the reply says.
  backend_answers(200, "anything at all");
  host_.input(field(), "  ana@example.org \n");
  press_enter_without_settling();
  EXPECT_EQ(rx::headless::text_content(primary()), "Sending…");
  EXPECT_NE(primary()->attr("disabled"), nullptr);
  press_enter_without_settling();  // a second Enter while sending is ignored
  host_.settle();

  auto calls = tools_.calls("curl");
  ASSERT_EQ(calls.size(), 1u);
  // The JSON body sits inside a quoted value on curl's standard input, so its quotes carry
  // backslashes. The quote directly before the address also shows that the leading spaces were
  // trimmed.
  EXPECT_NE(calls[0].stdin_data.find("email\\\":\\\"ana@example.org\\\""), std::string::npos)
      << calls[0].stdin_data;
  // The whole list is compared, so a second submission would fail here by its extra log line too.
  EXPECT_EQ(login_lines(),
            (std::vector<std::string>{"[login] user submitted email: ana@example.org",
                                      "[login] sign-in link requested, showing 'check your inbox'"}));
  EXPECT_EQ(rx::headless::text_content(host_.get(".login-card .login-title")), "Check your inbox");
  EXPECT_EQ(rx::headless::text_content(host_.get(".login-blurb")),
            "We sent a sign-in link to ana@example.org. Click it and Tessarvolde will open "
            "automatically.");
  EXPECT_EQ(rx::headless::text_content(host_.get(".login-email-highlight")), "ana@example.org");
  EXPECT_EQ(field(), nullptr);
}

// A team backend whose CA the program was not given: curl's paragraph about
// certificates becomes one sentence naming the setting that fixes it.
TEST_F(LoginScreenTest, AnUntrustedCertificateNamesTheSettingForTheTeamsCa) {
  // An empty output, curl's message on standard error and exit code 60. The card keeps the text of
  // the first line after "curl: (60) " and drops the paragraph below it.
  tools_.add("curl", {{"", "curl: (60) SSL certificate problem: unable to get local issuer certificate\n"
                           "More details here: https://curl.se/docs/sslcerts.html\n\n"
                           "curl failed to verify the legitimacy of the server and therefore could not\n"
                           "establish a secure connection to it. To learn more about this situation and\n"
                           "how to fix it, please visit the web page mentioned above.\n",
                       60}});
  host_.input(field(), "ana@example.org");
  host_.click(primary());
  EXPECT_EQ(error_text(),
            "The backend's certificate is not trusted (SSL certificate problem: unable to get local issuer "
            "certificate). For a team's backend, name the team's CA file in TESSARVOLDE_CA_FILE or in "
            "backend-settings.txt.");
}

TEST_F(LoginScreenTest, ARefusedRequestShowsTheBackendsErrorAndKeepsTheField) {
  backend_answers(429, "{\"error\":\"Too many sign-in links, wait a minute\"}");
  host_.input(field(), "ana@example.org");
  host_.click(primary());
  // Put together from the HTTP status and the "error" member of the JSON reply.
  EXPECT_EQ(error_text(),
            "magic link request failed (HTTP 429): Too many sign-in links, wait a minute");
  EXPECT_EQ(rx::headless::text_content(primary()), "Send sign-in link");
  EXPECT_EQ(primary()->attr("disabled"), nullptr);
  EXPECT_EQ(field()->value, "ana@example.org");
  EXPECT_TRUE(
      diag_.contains("[login] sign-in link request failed: magic link request failed (HTTP 429)"));

  // Submitting again clears the error first, and a success leads on.
  backend_answers(200, "");
  // Nothing is typed again: the address kept from the refused try is the one sent.
  host_.key(field(), "Enter");
  EXPECT_EQ(host_.find(".login-error"), nullptr);
  EXPECT_EQ(rx::headless::text_content(host_.get(".login-title")), "Check your inbox");
}

TEST_F(LoginScreenTest, CurlThatCannotStartShowsOnlyTheOuterMessage) {
  testsupport::TempDir empty;
  // Copied into a string before PATH changes, because setenv may invalidate the pointer that
  // getenv returned.
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // An empty directory as the whole PATH leaves no curl to find. The click finishes the request
  // before PATH is put back.
  setenv("PATH", empty.path().c_str(), 1);
  host_.input(field(), "ana@example.org");
  host_.click(primary());
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(error_text(), "could not launch curl");
  // The log line goes on after the colon with the inner cause, which the card leaves out.
  EXPECT_TRUE(diag_.contains("[login] sign-in link request failed: could not launch curl: "));
}

TEST_F(LoginScreenTest, UsingADifferentEmailStartsFromScratch) {
  // One registered answer serves both requests of this test.
  backend_answers(200, "{}");
  host_.input(field(), "first@example.org");
  host_.click(primary());
  host_.click(host_.get_text("Use a different email"));
  ASSERT_NE(field(), nullptr);
  EXPECT_EQ(field()->value, "");
  EXPECT_EQ(host_.find(".login-error"), nullptr);
  host_.click(primary());  // the old address is gone with the field
  // Still the one call of the first address, so the click on the empty field sent nothing.
  EXPECT_EQ(tools_.calls("curl").size(), 1u);
  host_.input(field(), "second@example.org");
  host_.key(field(), "Enter");
  EXPECT_EQ(rx::headless::text_content(host_.get(".login-email-highlight")), "second@example.org");
  EXPECT_EQ(tools_.calls("curl").size(), 2u);
}

TEST_F(LoginScreenTest, OtherKeysOnlyChangeTheAddress) {
  backend_answers(200, "{}");
  host_.type(field(), "ana@example.org");
  // key delivers the key event without inserting text, which is why the value is unchanged even
  // after "a".
  for (const char* k : {"a", "Tab", "Escape", "ArrowLeft"}) host_.key(field(), k);
  EXPECT_TRUE(tools_.calls("curl").empty());
  EXPECT_EQ(rx::headless::text_content(primary()), "Send sign-in link");
  EXPECT_EQ(field()->value, "ana@example.org");
}

TEST_F(LoginScreenTest, TheGoogleButtonOpensTheSignInPageAndOnlyLogsAFailure) {
  host_.click(host_.get(".login-btn--google"));
  EXPECT_EQ(platform_.opened_urls,
            std::vector<std::string>{"http://127.0.0.1:9/api/auth/google-desktop"});
  platform_.open_error = base::Error("no browser");
  // The page is compared as a whole before and after, so an error shown anywhere in it would be
  // noticed.
  std::string before = host_.html();
  host_.click(host_.get(".login-btn--google"));
  EXPECT_TRUE(diag_.contains("[auth] open google login url failed: no browser"));
  EXPECT_EQ(host_.html(), before);
}

// Without a session bus the link cannot reach the window: the inbox card
// takes it pasted, or its code, or the e-mail's web link, and signs in the
// way an opened link does.
TEST_F(LoginScreenTest, TheInboxCardSignsInWithAPastedLinkOrCode) {
  desktop::FakeWindow window;
  desktop::set_main_window(&window);
  // Collects the URLs in the order they reach the main window, the route by which the card hands
  // on a link. The checks below rely on that order.
  std::vector<std::string> opened;
  window.add_event_handler([&](const desktop::WindowEvent& e) {
    if (e.kind == desktop::WindowEvent::Kind::OpenedUrls) opened.insert(opened.end(), e.urls.begin(), e.urls.end());
  });
  backend_answers(200, "{}");
  host_.input(field(), "ana@example.org");
  host_.key(field(), "Enter");
  host_.settle();
  DomNode* paste = host_.get(".login-paste");
  EXPECT_EQ(*paste->attr("placeholder"), "Paste the link from the email");

  // A complete deep link is taken as soon as it is in the field, without Enter.
  host_.input(paste, "tessarvolde://auth/callback?claim_code=cc_pasted");
  host_.settle();
  host_.input(paste, "cc_typed_code_1");  // typed: only Enter takes it
  host_.settle();
  EXPECT_EQ(opened, std::vector<std::string>{"tessarvolde://auth/callback?claim_code=cc_pasted"});
  host_.key(paste, "Enter");
  host_.settle();
  ASSERT_EQ(opened.size(), 2u);
  // The bare code was wrapped into the same deep link that the e-mail would have opened.
  EXPECT_EQ(opened[1], "tessarvolde://auth/callback?claim_code=cc_typed_code_1");

  // The e-mail's link: its page on the backend holds the deep link.
  tools_.add("curl", {{"<a id=\"open-app\" href=\"tessarvolde://auth/callback?claim_code=cc_from_page\">"
                       "Open</a>\n200",
                       "", 0}});
  // This address lies on the backend set in SetUp. The card fetches the page with curl, takes the
  // deep link from its href and passes that on.
  host_.input(paste, "http://127.0.0.1:9/auth/magic/ml_1");
  host_.settle();
  // The fetched link may arrive after settle has returned, so the loop below keeps settling until
  // the third URL is there or the time is up. A steady clock keeps the bound independent of
  // changes to the system time.
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(testsupport::wait_bound_ms(5000));
  while (opened.size() < 3 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    host_.settle();
  }
  EXPECT_EQ(opened[2], "tessarvolde://auth/callback?claim_code=cc_from_page");
  EXPECT_EQ(error_text(), "");

  host_.input(paste, "some other words");
  host_.key(paste, "Enter");
  host_.settle();
  EXPECT_EQ(error_text(), "That is not the sign-in link or its code.");
  // The count is unchanged, so the rejected text was not passed on as a link.
  EXPECT_EQ(opened.size(), 3u);
  desktop::set_main_window(nullptr);
}

}  // namespace
}  // namespace tv
