/*
 * Exercises the renewal of device tokens against a local backend whose replies can be scripted. A
 * renewal starts either inline, when a call meets a 401, or from the periodic check, which looks
 * at the time left and at ONLINE. Both work on the session file, which other threads or a log-out
 * may change meanwhile, so the tests compare the file, the caller's copy and the window's signal
 * afterwards. A refused renewal ends the sign-in only while the file still holds the session that
 * was refused. The periodic tests replace the process clock, so waits and expiry times are exact.
 */
#include "app/backend/token_refresh.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "app/backend/auto_refresh.h"
#include "app/backend/device_identity.h"
#include "app/backend/ended_sign_in.h"
#include "app/backend/online.h"
#include "app/sync/sign_out_stop.h"
#include "base/clock.h"
#include "local_backend_fixture.h"
#include "support/testsupport.h"

namespace tv {
namespace {

// The text is read as UTC. Fractions of a second are dropped and trailing Z letters are stripped,
// even two of them, while a numeric offset makes the text unreadable. Date and time must be joined
// by T and have three parts each. Signs before numbers are accepted, and values that do not fit 64
// bits give no result instead of wrapping round.
TEST(ExpiryText, ParsesTheBackendsForms) {
  // 20,240 days after 1970-01-01 is 1,748,736,000 s, and twelve hours add 43,200 s.
  const std::int64_t noon = 1748779200;  // 2025-06-01T12:00:00Z
  struct Case {
    const char* text;
    std::optional<std::int64_t> secs;
  } cases[] = {
      {"2025-06-01T12:00:00.000Z", noon},
      {"2025-06-01T12:00:00Z", noon},
      {"2025-06-01T12:00:00", noon},
      {"2025-06-01T12:00:00.5ZZ", noon},
      {"1970-01-01T00:00:00Z", 0},
      {"2025-06-01T12:00:00+00:00", std::nullopt},  // the seconds piece is not a number
      {"2025-06-01 12:00:00", std::nullopt},
      {"2025-06-01T12:00", std::nullopt},
      {"2025-06T12:00:00", std::nullopt},
      {"", std::nullopt},
      {"+2025-+06-01T12:00:00", noon},
      {"99999999999999999999-01-01T00:00:00Z", std::nullopt},  // beyond 64 bits
      {"9223372036854775807-12-31T23:59:59Z", std::nullopt},   // overflows the arithmetic
  };
  for (const auto& c : cases) EXPECT_EQ(parse_expiry_unix_secs(c.text), c.secs) << c.text;
}

TEST(RefreshDecision, BelowThreeHundredSecondsLeft) {
  const std::int64_t noon = 1748779200;
  Session s{"d", "r", std::nullopt, "2025-06-01T12:00:00.000Z", std::nullopt};
  // The limit itself is not yet due: 300 seconds left is enough, 299 is not. A token already ten
  // seconds past its expiry is due as well.
  EXPECT_FALSE(device_token_needs_refresh(s, noon - 300));
  EXPECT_TRUE(device_token_needs_refresh(s, noon - 299));
  EXPECT_TRUE(device_token_needs_refresh(s, noon + 10));
  // An expiry that cannot be read counts as due whatever the time is, here even at time 0, and so
  // does a missing one below.
  s.device_token_expires_at = "2025-06-01T12:00:00+00:00";
  EXPECT_TRUE(device_token_needs_refresh(s, 0));
  s.device_token_expires_at.reset();
  EXPECT_TRUE(device_token_needs_refresh(s, 0));
}

// Each test gets its own home folder and backend. The session exists twice, in the file and as the
// copy a test holds, and many tests depend on the two drifting apart.
class Refresh : public ::testing::Test {
 protected:
  void SetUp() override { ONLINE = true; }

  // A device signed in at the backend, its session saved as the program would.
  Session signed_in() {
    auto reply = backend_.create_session("ana@example.com", *read_hardware_uuid());
    Session s{reply["device_token"], reply["refresh_token"], "ana@example.com",
              reply["device_token_expires_at"], reply["refresh_token_expires_at"]};
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns a session.
    EXPECT_TRUE(save_session(s).ok());
    return s;
  }

  testsupport::TempHome home_;
  backend_test::LocalBackend backend_;
  testsupport::DiagCapture diag_;
};

TEST_F(Refresh, A401ThenRefreshedRetrySucceeds) {
  Session old = signed_in();
  // Scripted replies to one path are handed out in the order they were queued: the first call gets
  // the 401, the retry gets the 200.
  backend_.script("POST", "/api/things", {.status = 401, .body = R"({"error":"expired"})"});
  backend_.script("POST", "/api/things", {.status = 200, .body = R"({"n":1})"});
  std::string url = backend_.url() + "/api/things";

  auto resp = api_request_with_refresh("POST", url, old, R"({"q":1})");
  ASSERT_TRUE(resp.ok()) << resp.error().chain();
  EXPECT_EQ(resp->status, 200);
  EXPECT_EQ(resp->body, R"({"n":1})");

  EXPECT_EQ(backend_.requests_to("/api/devices/refresh").size(), 1u);
  auto saved = load_session();
  ASSERT_TRUE(saved);
  // A renewal replaces the refresh token as well as the device token, so the old one must not stay
  // in the file.
  EXPECT_NE(saved->refresh_token, old.refresh_token);
  EXPECT_EQ(saved->email, old.email);
  struct stat st {};
  ASSERT_EQ(stat(session_file_path()->c_str(), &st), 0);
  // The file holds tokens, so after the rewrite only its owner may read and write it. The mask
  // removes the file type bits that stat also reports.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto calls = backend_.requests_to("/api/things");
  ASSERT_EQ(calls.size(), 2u);
  // The first call carries the token the caller handed in and the retry carries the one now on
  // disk; the body has to be sent again unchanged.
  EXPECT_EQ(calls[0].header("Authorization"), "Bearer " + old.device_token);
  EXPECT_EQ(calls[1].header("Authorization"), "Bearer " + saved->device_token);
  EXPECT_EQ(calls[1].body, R"({"q":1})");
  EXPECT_TRUE(
      diag_.contains("[posts] device token refreshed inline after 401 — retrying POST " + url));
}

TEST_F(Refresh, RefusedRefreshGivesBackTheFirst401) {
  Session s = signed_in();
  // Only the copy given to the call is altered, while the file keeps a good token. The refusal
  // logged below shows that the handed-in token is the one sent.
  s.refresh_token = "rt_unknown";
  backend_.script("GET", "/api/things", {.status = 401, .body = R"({"error":"first"})"});
  auto resp = api_request_with_refresh("GET", backend_.url() + "/api/things", s, std::nullopt);
  ASSERT_TRUE(resp.ok());
  // The caller gets the original reply, not the refusal of the renewal, and the request is not
  // repeated because there is no new token to send.
  EXPECT_EQ(resp->status, 401);
  EXPECT_EQ(resp->body, R"({"error":"first"})");
  EXPECT_EQ(backend_.requests_to("/api/things").size(), 1u);
  EXPECT_TRUE(
      diag_.contains("[posts] inline token refresh after 401 failed: refresh rejected (HTTP 401): "
                     "invalid refresh token"));
}

TEST_F(Refresh, ASecond401IsHandedBackWithoutAnotherRefresh) {
  Session s = signed_in();
  // Both the first call and the retry after the renewal get a 401. The counts below, one renewal
  // and two calls, show that the sequence stops there and cannot loop.
  backend_.script("GET", "/api/things", {.status = 401, .body = "no", .times = 2});
  auto resp = api_request_with_refresh("GET", backend_.url() + "/api/things", s, std::nullopt);
  ASSERT_TRUE(resp.ok());
  EXPECT_EQ(resp->status, 401);
  EXPECT_EQ(backend_.requests_to("/api/devices/refresh").size(), 1u);
  EXPECT_EQ(backend_.requests_to("/api/things").size(), 2u);
}

TEST_F(Refresh, ReplyShapes) {
  Session s{"d", "r", "e@x", std::nullopt, std::nullopt};
  struct Case {
    std::string body;
    int status;
    // An empty text selects the success branch in the loop; otherwise this is the exact message
    // expected.
    std::string error;  // empty: success
  } cases[] = {
      {R"({"device_token":"d2","refresh_token":"r2"})", 200, ""},
      {R"({"refresh_token":"r2"})", 200, "missing `device_token` in response"},
      {R"({"device_token":"d2","refresh_token":7})", 200, "missing `refresh_token` in response"},
      {"<html>", 200, "parse refresh response"},
      {R"({"error":"used"})", 401, "refresh rejected (HTTP 401): used"},
  };
  for (const auto& c : cases) {
    backend_.script("POST", "/api/devices/refresh", {.status = c.status, .body = c.body});
    auto fresh = refresh_device_token(s);
    if (c.error.empty()) {
      ASSERT_TRUE(fresh.ok()) << c.body;
      // The reply names neither an address nor expiry times: the address is carried over from the
      // old session and the expiry times stay unset.
      EXPECT_EQ(*fresh, (Session{"d2", "r2", "e@x", std::nullopt, std::nullopt}));
    } else {
      ASSERT_FALSE(fresh.ok()) << c.body;
      // A token of the wrong type, such as the number 7, is reported in the same words as a
      // missing one.
      EXPECT_EQ(fresh.error().message(), c.error);
    }
  }
  auto sent = backend_.requests_to("/api/devices/refresh");
  ASSERT_FALSE(sent.empty());
  // The doubled braces are how fmt writes a literal brace; only the single pair is filled in, with
  // the hardware id.
  EXPECT_EQ(sent[0].body,
            fmt::format(R"({{"hardware_uuid":"{}","refresh_token":"r"}})", *read_hardware_uuid()));
  // A renewal proves itself by the refresh token in its body, so it carries no device token, which
  // may have expired.
  EXPECT_FALSE(sent[0].header("Authorization"));
}

TEST_F(Refresh, WebTokenNeverReachesTheLog) {
  Session s = signed_in();
  auto token = mint_web_token(s);
  ASSERT_TRUE(token.ok()) << token.error().chain();
  EXPECT_FALSE(token->empty());
  // The token itself is searched for in each captured line; its length is the only thing about it
  // that may be logged.
  for (const auto& line : diag_.lines()) EXPECT_EQ(line.find(*token), std::string::npos) << line;
  EXPECT_TRUE(diag_.contains(fmt::format("[connect] got web token (len={})", token->size())));

  // The failing reply carries a token next to its error text. Only the error text may be taken
  // from it, so copying the whole body into a message or a log line would fail here.
  backend_.script("POST", "/api/devices/mint-web-token",
                  {.status = 500, .body = R"({"error":"down","token":"leak"})"});
  auto failed = mint_web_token(s);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "mint-web-token failed (HTTP 500): down");
  for (const auto& line : diag_.lines()) EXPECT_EQ(line.find("leak"), std::string::npos) << line;
}

// The session signal of the root component, as plain values.
struct FakeSignal {
  std::optional<Session> value;
  // Counts the writes, so that storing an equal value again would still be noticed.
  int sets = 0;
  SessionSignal signal() {
    // Both functions hold a pointer to this object, so it must outlive the signal and stay where
    // it is while the signal is in use.
    return {[this] { return value; },
            [this](const Session& s) {
              value = s;
              ++sets;
            }};
  }
};

// Adds a clock that moves only when a test advances it, so the time left on a token is known to
// the millisecond.
class PeriodicRefresh : public Refresh {
 protected:
  void SetUp() override {
    Refresh::SetUp();
    base::set_clock(&clock_);
  }
  void TearDown() override {
    // The clock is a member of the fixture, so the process must stop using it before the fixture
    // is destroyed. Some of these tests also leave ONLINE false when they fail halfway, hence the
    // reset after it.
    base::set_clock(nullptr);
    ONLINE = true;
  }
  base::FakeClock clock_{1'748'779'200'000};  // 2025-06-01T12:00:00Z
};

TEST_F(PeriodicRefresh, CadenceAndThreshold) {
  FakeSignal sig;
  // The return value is the wait before the next check, and a signed-out check still asks for the
  // ordinary online wait.
  EXPECT_EQ(auto_refresh_check(sig.signal()), kRefreshCheckOnlineMs);  // signed out
  sig.value = Session{"d", "r", std::nullopt, "2025-06-01T12:05:00.000Z", std::nullopt};
  // The session goes to disk as well as into the signal, because a renewal is kept only if the
  // file still holds the sign-in it began with.
  ASSERT_TRUE(save_session(*sig.value));
  // The clock stands at 12:00:00 and the token ends at 12:05:00, which is exactly 300 seconds and
  // therefore not due.
  EXPECT_EQ(auto_refresh_check(sig.signal()), kRefreshCheckOnlineMs);  // 300 s left
  EXPECT_TRUE(backend_.requests_to("/api/devices/refresh").empty());

  ONLINE = false;
  clock_.advance_ms(1'000);
  // One second later 299 seconds are left and the token is due, but offline nothing is sent and
  // only the shorter wait is returned.
  EXPECT_EQ(auto_refresh_check(sig.signal()), kRefreshCheckOfflineMs);
  EXPECT_TRUE(backend_.requests_to("/api/devices/refresh").empty());

  ONLINE = true;  // 299 s left now
  backend_.script("POST", "/api/devices/refresh",
                  {.body = R"({"device_token":"d2","refresh_token":"r2"})"});
  EXPECT_EQ(auto_refresh_check(sig.signal()), kRefreshCheckOnlineMs);
  EXPECT_EQ(backend_.requests_to("/api/devices/refresh").size(), 1u);
  // The renewed session must reach both places, the signal the window reads and the file.
  EXPECT_EQ(sig.value->device_token, "d2");
  EXPECT_EQ(load_session()->device_token, "d2");
  EXPECT_TRUE(diag_.contains("[auth] device token refreshed"));
}

// Only a refresh the backend refuses ends the sign-in; an unreachable
// backend or a failing one leaves the session as it is.
TEST_F(PeriodicRefresh, OnlyARefusedRefreshEndsTheSignIn) {
  struct Case {
    const char* what;
    int status;  // 0: nothing answers
    bool ends;
  } cases[] = {
      {"refused", 401, true},
      {"failing", 503, false},
      {"unreachable", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The record of an ended sign-in stays on disk, so one left by the refused case would make the
    // later cases look ended too.
    forget_ended_sign_in();
    int told = 0;
    // The handler refers to a counter that lives for one pass of the loop, so it is taken out
    // again below before that counter goes away.
    set_sign_in_ended_handler([&] { ++told; });
    FakeSignal sig;
    // Without an expiry the token counts as due, so the check goes straight to the renewal.
    sig.value = Session{"d", "r", "ana@example.com", std::nullopt, std::nullopt};
    ASSERT_TRUE(save_session(*sig.value));
    if (c.status == 0) {
      // The program is pointed at a local port where nothing listens, then back at the test
      // backend right after the check.
      setenv("TESSARVOLDE_BACKEND_URL", "http://127.0.0.1:9", 1);
    } else {
      backend_.script("POST", "/api/devices/refresh", {.status = c.status, .body = R"({"error":"no"})"});
    }
    auto_refresh_check(sig.signal());
    if (c.status == 0) setenv("TESSARVOLDE_BACKEND_URL", backend_.url().c_str(), 1);
    set_sign_in_ended_handler({});
    // The signal is left alone even when the renewal is refused. The end of the sign-in is told
    // through the handler, the removed session file and the record of the ended sign-in.
    EXPECT_EQ(sig.value->device_token, "d");
    EXPECT_EQ(sig.sets, 0);
    EXPECT_EQ(told, c.ends ? 1 : 0);
    EXPECT_EQ(load_session().has_value(), !c.ends);
    auto ended = load_ended_sign_in();
    EXPECT_EQ(ended.has_value(), c.ends);
    if (ended) EXPECT_EQ(ended->email, "ana@example.com");
  }
  EXPECT_TRUE(diag_.contains("[auth] sign-in ended: refresh rejected (HTTP 401): no"));
  EXPECT_TRUE(diag_.contains("[auth] token refresh failed: refresh rejected (HTTP 503): no"));
}

// Two calls of one window meet a 401 at once with the same session: one
// renews it, the other meets the spent token, and that is no sign-out.
TEST_F(Refresh, ARefreshLostToAnotherThreadEndsNothing) {
  Session s = signed_in();
  int told = 0;
  set_sign_in_ended_handler([&] { ++told; });
  // Each thread writes its own result, and the results are read only after both joins, so they
  // need no lock.
  Renewal first, second;
  std::thread a([&] { first = renew_session(s); });
  std::thread b([&] { second = renew_session(s); });
  a.join();
  b.join();
  set_sign_in_ended_handler({});
  // Each comparison counts as 0 or 1. A sum of 2 would mean the same refresh token was accepted
  // twice, and 0 that neither call got through.
  const int renewed = (first.outcome == Renewal::Outcome::Renewed) + (second.outcome == Renewal::Outcome::Renewed);
  EXPECT_EQ(renewed, 1);
  EXPECT_EQ(told, 0);
  auto on_disk = load_session();
  ASSERT_TRUE(on_disk);
  // Either thread may win, so the second result is used when the first carries no session.
  EXPECT_EQ(*on_disk, first.session ? *first.session : *second.session);
  EXPECT_FALSE(load_ended_sign_in());
}

// The backend ended this sign-in (logged out from elsewhere): a call's 401
// and the refused refresh end it, and a file that meanwhile holds a newer
// sign-in is left alone.
TEST_F(Refresh, ARefusedInlineRefreshEndsOnlyTheCurrentSignIn) {
  Session s = signed_in();
  // The disconnect makes the backend refuse this refresh token from now on, while the session file
  // on this machine still holds it.
  ASSERT_EQ(tv::curl_post_json(backend_.url() + "/api/devices/self-disconnect",
                               base::json::to_compact(base::json::Json{{"hardware_uuid", *read_hardware_uuid()},
                                                                       {"refresh_token", s.refresh_token}}))
                ->status,
            200);
  int told = 0;
  set_sign_in_ended_handler([&] { ++told; });
  const Session newer{"d9", "r9", "ben@example.com", std::nullopt, std::nullopt};
  // The order matters because the counter is not reset. With the newer sign-in in the file it must
  // still be 0; then the refused session is put back, the sign-in ends and it becomes 1.
  for (bool replaced : {true, false}) {
    SCOPED_TRACE(replaced);
    ASSERT_TRUE(save_session(replaced ? newer : s));
    backend_.script("GET", "/api/things", {.status = 401, .body = R"({"error":"first"})"});
    auto reply = api_request_with_refresh("GET", backend_.url() + "/api/things", s, std::nullopt);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 401);
    // The newer sign-in stays in the file untouched, while the file holding the refused session is
    // removed.
    EXPECT_EQ(load_session(), replaced ? std::optional<Session>(newer) : std::nullopt);
    EXPECT_EQ(told, replaced ? 0 : 1);
  }
  set_sign_in_ended_handler({});
  // The record names the account whose sign-in ended, not the newer one that was in the file
  // during the first pass.
  EXPECT_EQ(load_ended_sign_in()->email, "ana@example.com");
  EXPECT_TRUE(diag_.contains("[posts] inline token refresh after 401 failed: refresh rejected (HTTP 401): "
                             "sign-in revoked"));
}

// A refresh that ends after the session file went (a log-out) or holds
// another sign-in's tokens saves nothing and signs nobody back in.
TEST_F(PeriodicRefresh, ARefreshEndingAfterSignOutIsDropped) {
  // Two replies, one for each pass of the loop. The renewal itself succeeds both times; only what
  // is done with the new tokens is in question.
  backend_.script("POST", "/api/devices/refresh",
                  {.body = R"({"device_token":"d2","refresh_token":"r2"})", .times = 2});
  const Session old{"d", "r", std::nullopt, std::nullopt, std::nullopt};
  for (bool another_sign_in : {false, true}) {
    SCOPED_TRACE(another_sign_in);
    // On the first pass there is no file yet, so deleting a missing session file has to count as
    // success.
    ASSERT_TRUE(delete_session_file());
    const Session other{"d9", "r9", std::nullopt, std::nullopt, std::nullopt};
    if (another_sign_in) {
      ASSERT_TRUE(save_session(other));
    }
    FakeSignal sig;
    sig.value = old;
    // The renewal and its effect on the signal are separate steps, so the test can pass the
    // outcome on just as the periodic check would.
    apply_periodic_refresh(renew_session(old), sig.signal());
    EXPECT_EQ(sig.sets, 0);
    // The file must be as it was before the renewal: still absent after a log-out, or still
    // holding the other sign-in, never d2.
    EXPECT_EQ(load_session(), another_sign_in ? std::optional<Session>(other) : std::nullopt);
  }
  EXPECT_TRUE(diag_.contains("[auth] token refresh ended after sign-out; dropped"));

  // The inline refresh after a 401 neither saves nor retries.
  ASSERT_TRUE(delete_session_file());
  backend_.script("GET", "/api/things", {.status = 401, .body = "{}"});
  backend_.script("POST", "/api/devices/refresh",
                  {.body = R"({"device_token":"d3","refresh_token":"r3"})"});
  auto reply = api_request_with_refresh("GET", backend_.url() + "/api/things", old, std::nullopt);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 401);
  // The count stays at one although the scripted renewal offers a new token: with no session file
  // left, the call hands back its 401.
  EXPECT_EQ(backend_.requests_to("/api/things").size(), 1u);
  EXPECT_EQ(load_session(), std::nullopt);
}

// A log-out has begun: a call made with the window's copy of the session
// sends nothing, so no 401 sets off a refresh with the old tokens either.
TEST_F(Refresh, NothingLeavesOnceALogOutHasBegun) {
  Session s = signed_in();
  SYNC_SIGNED_OUT = true;
  auto reply = api_request_with_refresh("GET", backend_.url() + "/api/things", s, std::nullopt);
  // The flag is global and is lowered before the assertions, since a failing ASSERT leaves the
  // test at once and would otherwise leave it raised for later tests.
  SYNC_SIGNED_OUT = false;
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().chain(), "signed out");
  EXPECT_TRUE(backend_.requests_to("/api/things").empty());
  EXPECT_TRUE(backend_.requests_to("/api/devices/refresh").empty());
}

// An inline refresh after a 401 rotates the refresh token on disk; the
// periodic refresh must use the rotated one, or the backend refuses it.
TEST_F(PeriodicRefresh, UsesTheTokenAnInlineRefreshRotated) {
  Session first = signed_in();
  FakeSignal sig;
  // The signal keeps the session from before the inline renewal, so from here on its refresh token
  // is behind the one on disk.
  sig.value = first;

  backend_.script("GET", "/api/things", {.status = 401, .body = "{}"});
  ASSERT_TRUE(api_request_with_refresh("GET", backend_.url() + "/api/things", first, std::nullopt));
  Session rotated = *load_session();
  ASSERT_NE(rotated.refresh_token, first.refresh_token);

  // Make the periodic check due: the rotated token expires in a minute.
  clock_.set_unix_ms(*parse_expiry_unix_secs(*rotated.device_token_expires_at) * 1000 - 60'000);
  auto_refresh_check(sig.signal());

  auto refreshes = backend_.requests_to("/api/devices/refresh");
  // One request is the inline renewal and the second the periodic one, whose body must hold the
  // rotated token, not the signal's older one.
  ASSERT_EQ(refreshes.size(), 2u);
  EXPECT_NE(refreshes[1].body.find(rotated.refresh_token), std::string::npos);
  EXPECT_FALSE(diag_.contains("[auth] token refresh failed"));
  // The periodic renewal rotates the token once more and brings the signal level with the file
  // again.
  EXPECT_EQ(sig.value, load_session());
  EXPECT_NE(sig.value->refresh_token, rotated.refresh_token);
}

TEST_F(PeriodicRefresh, LoopChecksAgainAtMostFifteenSecondsAfterComingOnline) {
  FakeSignal sig;
  sig.value = Session{"d", "r", std::nullopt, std::nullopt, std::nullopt};  // always due
  // The reply names no expiry, so the token stays due and each online check sends one request,
  // which lets the test count checks by counting requests.
  backend_.script("POST", "/api/devices/refresh",
                  {.body = R"({"device_token":"d","refresh_token":"r"})", .times = 100});
  ONLINE = false;
  std::atomic<bool> stop{false};
  std::thread loop([&] { auto_refresh_device_token(sig.signal(), stop); });
  // Ends the loop on every way out, so a failed assertion reports instead of
  // aborting the whole run on a joinable thread.
  struct StopLoop {
    // Declared after the thread and the stop flag, so it is destroyed before them and the thread
    // is joined while all it uses is still alive.
    std::atomic<bool>& stop;
    base::FakeClock& clock;
    std::thread& loop;
    ~StopLoop() {
      // The flag is raised before the clock moves, so the loop finds it when it wakes. The step of
      // 60,000 ms covers the longer of its two waits.
      stop = true;
      clock.advance_ms(60'000);
      loop.join();
    }
  } stop_loop{stop, clock_, loop};

  // Waits until the loop has gone to sleep `sleeps` times in all and the
  // backend has seen `refreshes` refreshes.
  auto wait_for = [&](long sleeps, std::size_t refreshes) {
    // The deadline uses the real clock, because the fake one stands still while this waits.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      // The number of sleeps alone is not enough: the loop must also be asleep at this moment, or
      // an advance of the clock could come before its next wait begins and not count towards it.
      if (clock_.sleep_calls() == sleeps && clock_.sleepers() == 1 &&
          backend_.requests_to("/api/devices/refresh").size() == refreshes)
        return true;
      std::this_thread::yield();
    }
    return false;
  };
  ASSERT_TRUE(wait_for(1, 0));
  clock_.advance_ms(15'000);  // still offline: another 15 s wait, nothing sent
  ASSERT_TRUE(wait_for(2, 0));
  ONLINE = true;
  // Coming online does not wake the loop. One millisecond before the wait is over it still sleeps
  // its second sleep and nothing has been sent.
  clock_.advance_ms(14'999);
  EXPECT_TRUE(wait_for(2, 0));
  // The 15,000 ms are now full: the loop checks, finds itself online, sends the first renewal and
  // goes to sleep for the third time.
  clock_.advance_ms(1);
  ASSERT_TRUE(wait_for(3, 1));
  // Once online the wait is 60,000 ms, so at 59,999 nothing changes, and the last millisecond
  // brings the second renewal and the fourth sleep.
  clock_.advance_ms(59'999);
  EXPECT_TRUE(wait_for(3, 1));
  clock_.advance_ms(1);
  ASSERT_TRUE(wait_for(4, 2));
}

}  // namespace
}  // namespace tv
