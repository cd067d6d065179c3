/*
 * Follows a deep link from its URL to a signed-in session. classify_deep_link finds the kind and
 * decodes the value, handle_deep_link logs the link and calls the matching handler, claim_device
 * trades the code for tokens at a local backend, and finish_deep_link_sign_in passes the session
 * on and starts the restore. The claim tests share process-wide flags with the code under test, so
 * the fixture resets them before and after each test.
 */
#include "app/backend/deep_link.h"

#include <latch>

#include <gtest/gtest.h>

#include "app/backend/claim.h"
#include "app/backend/device_identity.h"
#include "app/backend/online.h"
#include "app/sync/sync_flags.h"
#include "local_backend_fixture.h"
#include "support/testsupport.h"

namespace tv {
namespace {

// The scheme matches in any case, the rest does not: "Social-Connected" is Other. The social kinds
// match by prefix and are tried before a claim code. A missing error becomes "unknown" while an
// empty one stays empty, and an empty claim code is no sign-in. Of two claim codes the first
// counts.
TEST(DeepLinkKinds, ClassifiesByTheNormalisedText) {
  using K = DeepLinkKind;
  struct Case {
    const char* url;
    K kind;
    const char* value;
  } cases[] = {
      {"tessarvolde://social-connected?username=a%20b", K::SocialConnected, "a b"},
      {"tessarvolde://social-connected", K::SocialConnected, ""},
      {"tessarvolde://social-connected-x?username=z", K::SocialConnected, "z"},
      {"TESSARVOLDE://social-connected?username=z", K::SocialConnected, "z"},
      {"tessarvolde://Social-Connected?username=z", K::Other, ""},
      {"tessarvolde://social-error?error=", K::SocialError, ""},
      {"tessarvolde://social-error", K::SocialError, "unknown"},
      {"tessarvolde://social-error?claim_code=abc", K::SocialError, "unknown"},
      {"tessarvolde://auth/callback?claim_code=a+b%2Bc", K::SignIn, "a b+c"},
      {"TESSARVOLDE://auth?claim_code=XYZ", K::SignIn, "XYZ"},
      {"tessarvolde://anything?x=1&claim_code=c1&claim_code=c2", K::SignIn, "c1"},
      {"tessarvolde://auth?claim_code=", K::Other, ""},
      {"tessarvolde://auth?code=abc", K::Other, ""},
      {"https://example.com/?claim_code=abc", K::Other, ""},
      {"not a url", K::Other, ""},
      {"tessarvolde://auth?claim_code=%FF", K::SignIn, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    // Values are form-decoded: in "a+b%2Bc" the plus is a space and %2B a plus, giving "a b+c". A
    // byte that is not UTF-8, such as %FF, becomes the replacement character U+FFFD.
    DeepLink link = classify_deep_link(c.url);
    EXPECT_EQ(link.kind, c.kind) << c.url;
    EXPECT_EQ(link.value, c.value) << c.url;
  }
}

TEST(DeepLinkHandling, EachUrlInOrderAfterRaisingTheWindow) {
  testsupport::DiagCapture diag;
  std::vector<std::string> events;
  std::uint64_t counter = 0;
  // The handlers append to one list, so their order across the links can be checked as well as
  // their number.
  DeepLinkHandlers h{[&] { events.push_back("raise"); },
                     [&] {
                       events.push_back("bump");
                       // The new value is returned because the log line prints it: "now 1" after
                       // the first bump.
                       return ++counter;
                     },
                     [&](const std::string& code) { events.push_back("sign-in " + code); }};
  // The last link spells the name claim%5Fcode: the parameter is still recognised and its value
  // hidden, while the other parameters and the part after # are logged as they came.
  handle_deep_link({"tessarvolde://social-connected?username=a%20b", "tessarvolde://social-error",
                    "tessarvolde://auth?claim_code=a+b%2Bc", "mailto:x@y",
                    "tessarvolde://auth/callback?x=1&claim%5Fcode=sEcReT42&y=2#claim_code=f"},
                   h);
  // The window is raised once for the whole batch. Both social kinds bump the counter, and the
  // mailto link calls no handler.
  EXPECT_EQ(events,
            (std::vector<std::string>{"raise", "bump", "bump", "sign-in a b+c", "sign-in sEcReT42"}));
  EXPECT_EQ(diag.lines(), (std::vector<std::string>{
                              "[deeplink] received: tessarvolde://social-connected?username=a%20b",
                              "[deeplink] social-connected → social_refresh now 1",
                              "[auth] X account connected: @a b",
                              "[deeplink] received: tessarvolde://social-error",
                              "[deeplink] social-error: unknown",
                              // The one-time code signs a device in: never in a log.
                              "[deeplink] received: tessarvolde://auth?claim_code=(hidden)",
                              "[deeplink] received: mailto:x@y",
                              "[deeplink] received: tessarvolde://auth/callback?x=1&claim%5Fcode=(hidden)&y=2#claim_code=f",
                          }));

  events.clear();
  // With no URL at all the window is still raised.
  handle_deep_link({}, h);
  EXPECT_EQ(events, (std::vector<std::string>{"raise"}));
}

class Claim : public ::testing::Test {
 protected:
  void SetUp() override {
    ONLINE = true;
    PULL_IN_PROGRESS = false;
    RESTORING_WORKSPACES = false;
  }
  // Cleared again because a flag left set would make a later sign-in in this process skip its
  // restore.
  void TearDown() override {
    PULL_IN_PROGRESS = false;
    RESTORING_WORKSPACES = false;
  }
  testsupport::TempHome home_;
  backend_test::LocalBackend backend_;
  testsupport::DiagCapture diag_;
};

TEST_F(Claim, MagicLinkToSignedInSession) {
  ASSERT_EQ(backend_.control("POST", "/api/auth/magic-link",
                             base::json::Json{{"email", "ana@example.com"}})["ok"],
            true);
  auto links = backend_.magic_links();
  ASSERT_EQ(links.size(), 1u);
  // The backend keeps the links it would mail, so the test takes the real one, with its code, from
  // there.
  std::string deep_link = links[0]["deep_link"];

  std::optional<Session> signal;
  std::vector<std::string> codes;
  // Only the sign-in handler is given; handling must work without one that raises the window.
  DeepLinkHandlers h{{}, {}, [&](const std::string& code) { codes.push_back(code); }};
  handle_deep_link({deep_link}, h);
  ASSERT_EQ(codes.size(), 1u);

  std::atomic<int> restores{0};
  // The first latch holds the restore open so that a second sign-in can arrive during it. The
  // second lets the test wait for its end, since the restore runs on another thread and uses
  // locals of this test by reference.
  std::latch restore_may_end(1);
  std::latch restore_ended(1);
  auto restore = [&] {
    ++restores;
    restore_may_end.wait();
    // Clearing both flags is the restore's own job, so this replacement does it too.
    RESTORING_WORKSPACES = false;
    PULL_IN_PROGRESS = false;
    restore_ended.count_down();
  };
  auto set = [&](const Session& s) { signal = s; };
  finish_deep_link_sign_in(claim_device(codes[0]), set, restore);

  ASSERT_TRUE(signal);
  EXPECT_EQ(signal->email, "ana@example.com");
  EXPECT_EQ(load_session(), signal);
  // Reliable here because the restore is still held at the latch and cannot have cleared the flag.
  EXPECT_TRUE(RESTORING_WORKSPACES.load());
  EXPECT_TRUE(diag_.contains("[auth] signed in via deep link"));
  EXPECT_TRUE(diag_.contains("[claim] success — signed in as ana@example.com"));
  // Neither token may appear in a log line.
  for (const auto& line : diag_.lines()) {
    EXPECT_EQ(line.find(signal->device_token), std::string::npos) << line;
    EXPECT_EQ(line.find(signal->refresh_token), std::string::npos) << line;
  }

  // A second sign-in while the restore holds PULL_IN_PROGRESS starts none.
  auto reply = backend_.create_session("ana@example.com", *read_hardware_uuid());
  // Built by hand and not claimed, so that the backend still records a single claim request below.
  base::Result<Session> again =
      Session{reply["device_token"], reply["refresh_token"], "ana@example.com", {}, {}};
  finish_deep_link_sign_in(again, set, restore);
  // The newer session is passed on even though no second restore starts.
  EXPECT_EQ(signal->device_token, reply["device_token"]);
  // Released only after the second sign-in; sooner, the flag could be clear already and a second
  // restore would start.
  restore_may_end.count_down();
  restore_ended.wait();
  EXPECT_EQ(restores.load(), 1);

  auto sent = backend_.requests_to("/api/devices/claim");
  ASSERT_EQ(sent.size(), 1u);
  auto body = *base::json::parse(sent[0].body);
  EXPECT_EQ(body["claim_code"], links[0]["claim_code"]);
  EXPECT_EQ(body["app_version"], "tessarvolde-app 0.10.29");
  EXPECT_EQ(body["hardware_uuid"], *read_hardware_uuid());
  EXPECT_EQ(body["device_name"], read_computer_name());
  EXPECT_FALSE(sent[0].header("Authorization"));
}

TEST_F(Claim, CodeIsSentDecoded) {
  // The email is a number here: a field of the wrong type counts as absent and does not fail the
  // claim.
  backend_.script("POST", "/api/devices/claim",
                  {.body = R"({"device_token":"d","refresh_token":"r","email":5})"});
  DeepLinkHandlers h{{}, {}, [](const std::string& code) {
                       auto s = claim_device(code);
                       ASSERT_TRUE(s.ok());
                       EXPECT_EQ(*s, (Session{"d", "r", std::nullopt, std::nullopt, std::nullopt}));
                     }};
  // The code must be decoded exactly once on its way from the link to the request body.
  handle_deep_link({"tessarvolde://auth?claim_code=a+b%2Bc"}, h);
  auto sent = backend_.requests_to("/api/devices/claim");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ((*base::json::parse(sent[0].body))["claim_code"], "a b+c");
  EXPECT_TRUE(diag_.contains("[claim] success — signed in as (no email)"));
}

// A body that is not JSON fails to parse, while a JSON array parses and then lacks the token. One
// token without the other is refused, so no half session comes out.
TEST_F(Claim, FailuresLeaveTheUserSignedOut) {
  struct Case {
    int status;
    std::string body;
    std::string error;
  } cases[] = {
      {401, R"({"error":"code used"})", "claim rejected (HTTP 401): code used"},
      {200, "not json", "parse claim response"},
      {200, R"(["device_token"])", "missing `device_token` in response"},
      {200, R"({"device_token":"d"})", "missing `refresh_token` in response"},
  };
  for (const auto& c : cases) {
    backend_.script("POST", "/api/devices/claim", {.status = c.status, .body = c.body});
    auto claimed = claim_device("code");
    ASSERT_FALSE(claimed.ok()) << c.body;
    EXPECT_EQ(claimed.error().message(), c.error);
    bool set_called = false;
    // The failed result is handed on as it is: finishing logs the error with its causes and leaves
    // the setter uncalled.
    finish_deep_link_sign_in(
        claimed, [&](const Session&) { set_called = true; }, [] {});
    EXPECT_FALSE(set_called);
    EXPECT_TRUE(diag_.contains("[auth] claim failed: " + claimed.error().chain()));
  }
  EXPECT_FALSE(load_session());
  // A failed claim must not take the flag, or the next successful sign-in would start no restore.
  EXPECT_FALSE(PULL_IN_PROGRESS.load());
  // The real backend refuses an unknown code the same way.
  auto unknown = claim_device("cc_unknown");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "claim rejected (HTTP 400): invalid or expired claim code");
}

}  // namespace
}  // namespace tv
