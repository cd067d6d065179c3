// The smaller entry points around sign-in and sync: the magic-link request,
// the cloud deletion and the after-sign-in restore's flags.

#include <gtest/gtest.h>

#include <functional>

#include "app/backend/claim.h"
#include "app/backend/device_identity.h"
#include "app/backend/magic_link.h"
#include "app/backend/online.h"
#include "app/session.h"
#include "app/sync/after_sign_in.h"
#include "app/sync/cloud_delete.h"
#include "app/sync/sync_flags.h"
#include "app/sync/sync_status.h"
#include "local_backend_fixture.h"
#include "support/testsupport.h"

namespace tv {
namespace {

// The temporary home is declared first, so it exists before the backend starts and is destroyed
// after the backend has gone.
class SignInAndSync : public ::testing::Test {
 protected:
  // ONLINE is a global that outlives a single test, so each test here starts by setting it again.
  void SetUp() override { ONLINE = true; }
  testsupport::TempHome home_;
  backend_test::LocalBackend backend_;
  testsupport::DiagCapture diag_;
};

TEST_F(SignInAndSync, MagicLinkIsRecordedByTheBackend) {
  ASSERT_TRUE(request_magic_link("ana@example.com").ok());
  auto links = backend_.magic_links();
  ASSERT_EQ(links.size(), 1u);
  // The request sends only the address; the link itself is made by the backend, which is why the
  // test reads it from the backend's own record.
  EXPECT_EQ(links[0]["email"], "ana@example.com");
  EXPECT_TRUE(diag_.contains("[magic-link] backend accepted the sign-in link request for ana@example.com"));
  EXPECT_EQ(backend_.requests_to("/api/auth/magic-link")[0].body, R"({"email":"ana@example.com"})");
  // The link's text is not known in advance, so its url is taken from the record and looked for in
  // each log line; one hit is enough.
  bool logged = false;
  for (const auto& line : backend_.log_lines())
    logged = logged || line.find(links[0]["url"].get<std::string>()) != std::string::npos;
  EXPECT_TRUE(logged);

  // A scripted reply stands in for the backend's own answer to one request. This one shows that
  // the status and the reply's error text both end up in the message.
  backend_.script("POST", "/api/auth/magic-link",
                  {.status = 429, .body = R"({"error":"slow down"})"});
  auto limited = request_magic_link("ana@example.com");
  ASSERT_FALSE(limited.ok());
  EXPECT_EQ(limited.error().message(), "magic link request failed (HTTP 429): slow down");

  // The scripted 429 is used up by now, so this address reaches the backend's own check, which
  // answers 400.
  auto refused = request_magic_link("not an address");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(),
            "magic link request failed (HTTP 400): a valid email address is required");
}

TEST_F(SignInAndSync, SignInRequestsToAServerThatNeverAnswersEndWithinTheirLimits) {
  // The limits are curl's own; short ones keep the test quick.
  const CurlTimeLimits limits{std::chrono::seconds(5), std::chrono::milliseconds(300)};
  // Each case wraps its call as a function returning a plain status, so one loop can drive entry
  // points with different result types. The functions hold limits by reference and must not
  // outlive this test.
  const struct {
    const char* path;
    std::function<base::Status()> call;
  } cases[] = {
      {"/api/auth/magic-link", [&] { return request_magic_link("ana@example.com", limits); }},
      {"/api/devices/claim",
       [&]() -> base::Status {
         // A claim yields a value on success; it is dropped here and only its error is passed on.
         auto claimed = claim_device("cc_code", limits);
         if (!claimed) return claimed.error();
         return base::ok_status();
       }},
  };
  for (const auto& c : cases) {
    // Set again for each case, so that what the previous call did to the flag cannot decide this
    // one.
    ONLINE = true;
    // Held far longer than the test may take: without a limit the call hangs.
    backend_.script("POST", c.path, {.status = 200, .body = "{}", .delay_ms = 600'000});
    // The reply is held for 600,000 ms while the whole transfer may take 300 ms, so the call has
    // to end by its own limit and report it as being offline.
    auto result = c.call();
    ASSERT_FALSE(result.ok()) << c.path;
    EXPECT_EQ(result.error().message(), kOfflineMessage) << c.path;
    // One request shows that the backend was reached, so the failure is not a refused connection,
    // and that a timed-out call is not sent again.
    EXPECT_EQ(backend_.requests_to(c.path).size(), 1u) << c.path;
    backend_.reset();  // lets the held reply go
  }
  // The loop above used short limits, so the default ones are checked as the arguments curl gets:
  // seconds with three decimals, first for connecting, then for the whole transfer.
  EXPECT_EQ(curl_time_options(kSignInTimeLimits),
            (std::vector<std::string>{"--connect-timeout", "10.000", "--max-time", "30.000"}));
}

TEST_F(SignInAndSync, CloudDeletionNeedsASession) {
  // No session has been saved yet, so the call must return without sending anything.
  delete_cloud_prefixes("ws", {"original-videos/v/"});
  EXPECT_TRUE(backend_.requests_to("/api/sync/delete-prefix").empty());

  // The session is bound to this machine's hardware id, and the registration below sends the same
  // id along with the device token.
  auto reply = backend_.create_session("ana@example.com", *read_hardware_uuid());
  ASSERT_TRUE(save_session({reply["device_token"], reply["refresh_token"], {}, {}, {}}).ok());
  const std::string ws = "0b7e2c8e-3f7a-4d0e-9c1b-2a6f5e4d3c2b";
  // The backend deletes only in a workspace the account registered.
  auto registered = curl_api_request("POST", backend_.url() + "/api/workspaces/register",
                                     reply["device_token"].get<std::string>(), *read_hardware_uuid(),
                                     R"({"workspace_uuid":")" + ws + R"(","name":"W"})");
  ASSERT_TRUE(registered.ok() && registered->status == 200);
  delete_cloud_prefixes(ws, {"original-videos/v1/", "clips/v1/"});
  auto sent = backend_.requests_to("/api/sync/delete-prefix");
  // Both prefixes travel in a single request, not one request each.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body,
            R"({"prefixes":["original-videos/v1/","clips/v1/"],"workspace_uuid":")" + ws + "\"}");
  auto recorded = backend_.sync_deletions();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0]["workspace_uuid"], ws);
  EXPECT_TRUE(diag_.contains(
      R"([sync] delete-prefix ws=)" + ws +
      R"( prefixes=["original-videos/v1/", "clips/v1/"] → {"deleted":0,"ok":true})"));
}

TEST_F(SignInAndSync, RestoreWithoutASessionFailsAndClearsBothFlags) {
  // Both flags are raised by hand, as if a restore were under way, because a failing restore must
  // lower them too; otherwise they would stay raised after it ended.
  PULL_IN_PROGRESS = true;
  RESTORING_WORKSPACES = true;
  sync_after_sign_in();
  EXPECT_FALSE(PULL_IN_PROGRESS.load());
  EXPECT_FALSE(RESTORING_WORKSPACES.load());
  EXPECT_EQ(sync_status_snapshot().message, "restore failed: not signed in");
  // The status message is shared by the whole process, so it is removed before another test can
  // read it.
  clear_sync_message();
}

}  // namespace
}  // namespace tv
