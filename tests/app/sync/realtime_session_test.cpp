// The realtime connection against the local backend's realtime service:
// what it sends, how each connection ends, and the loop's pacing.

#include "app/sync/realtime_session.h"

#include "app/backend/device_identity.h"
#include "app/backend/team_ca.h"
#include "app/backend/token_refresh.h"
#include "app/sync/realtime_token.h"
#include "app/sync/websocket_client.h"
#include "app/sync/realtime_messages.h"
#include "app/sync/sync_state.h"
#include "base/clock.h"
#include "base/process.h"
#include "realtime_fixture.h"

namespace tv {
namespace {

using sync_test::Json;
using sync_test::kWs;
using sync_test::wait_until;
namespace fs = std::filesystem;

// A second workspace to switch to, so that the session for kWs finds itself no longer current.
constexpr const char* kOtherWs = "0d6f5e4c-3b2a-4190-8f7e-6d5c4b3a2910";

class RealtimeSessionTest : public sync_test::RealtimeFixture {};

TEST_F(RealtimeSessionTest, JoinsWithTheExactTextAnswersPingsAndEndsOnClose) {
  auto session = start_session();
  const Json conn = joined_connection();
  const std::string join = conn["received"][0];
  // The test does not know the token beforehand, so it takes it out of the join that arrived and
  // rebuilds the message around it; the comparison then covers every other byte.
  const auto token = base::json::parse(join)->at("payload").at("access_token").get<std::string>();
  EXPECT_EQ(join, join_message(token, kWs));
  EXPECT_TRUE(wait_until([&] { return diag_.contains("[sync-rt] join reply: ok"); }));
  EXPECT_TRUE(diag_.contains(std::string("[sync-rt] subscribed to sync_files for ") + kWs));

  realtime({{"action", "ping"}, {"payload", "are you there"}});
  // The pong shows only in the backend's record of the connection, so it is polled for there. It
  // has to carry the ping's payload unchanged.
  EXPECT_TRUE(wait_until([&] {
    const Json pongs = connections().back()["pongs"];
    return !pongs.empty() && pongs[0] == "are you there";
  }));
  // A close from the service ends the session without an error, unlike the "drop" in the next
  // test, which ends it with "websocket read".
  realtime({{"action", "close"}});
  auto ended = session.get();
  EXPECT_TRUE(ended.ok()) << ended.error().chain();
}

TEST_F(RealtimeSessionTest, HeartbeatsCountFromTwoOnTheClock) {
  base::FakeClock clock;
  // Set before the session starts, so that its first heartbeat is already timed on this clock.
  base::set_clock(&clock);
  auto session = start_session();
  joined_connection();
  // Two steps make up exactly 25,000 ms, the heartbeat's interval; the pair of 24,000 and 1,000
  // below makes up the next.
  clock.advance_ms(24'999);
  clock.advance_ms(1);
  Json conn = joined_connection(2);
  EXPECT_EQ(conn["received"][1], heartbeat_message(2));
  clock.advance_ms(24'000);
  clock.advance_ms(1'000);
  conn = joined_connection(3);
  EXPECT_EQ(conn["received"][2], heartbeat_message(3));
  // The join and two heartbeats: 50 s on the clock brought no further text.
  EXPECT_EQ(conn["received"].size(), 3u);
  // The replies to heartbeats write nothing.
  EXPECT_EQ(std::ranges::count_if(diag_.lines(),
                                  [](const std::string& l) { return l.find("join reply") != std::string::npos; }),
            1);

  realtime({{"action", "drop"}});
  auto ended = session.get();
  // Put back only once the session has ended, since its thread uses the clock, and before the
  // ASSERT, which may leave the test: the clock is a local, and the global pointer must not
  // outlive it.
  base::set_clock(nullptr);
  ASSERT_FALSE(ended.ok());
  EXPECT_EQ(ended.error().message(), "websocket read");
}

TEST_F(RealtimeSessionTest, EndsInOrderOnSwitchSignOutAndShortToken) {
  // Copied before the sign-out case removes the session file, so that its undo can write the same
  // session back.
  const Session signed_in = *load_session();
  struct Case {
    const char* name;
    std::function<void()> trigger;
    std::function<void()> undo;
  };
  // The running session has to notice each trigger by itself and end without an error. The undo
  // restores what the next start_session needs: kWs as the current workspace and a signed-in
  // device.
  const std::vector<Case> cases = {
      {"workspace switch", [] { ASSERT_TRUE(set_current_workspace(kOtherWs).ok()); },
       [] { ASSERT_TRUE(set_current_workspace(kWs).ok()); }},
      {"sign-out", [] { fs::remove(*session_file_path()); },
       [&] { ASSERT_TRUE(save_session(signed_in).ok()); }},
  };
  for (const auto& c : cases) {
    auto session = start_session();
    joined_connection();
    c.trigger();
    auto ended = session.get();
    EXPECT_TRUE(ended.ok()) << c.name << ": " << ended.error().chain();
    c.undo();
  }

  // A token that lives 120 s or less: joined, reconciled, not read.
  realtime({{"action", "token_life"}, {"expires_in", 120}});
  // Empties the request log, so the count of rows calls below covers this one session. The token
  // life set just before has to outlast it.
  backend_.reset();
  auto ended = start_session().get();
  EXPECT_TRUE(ended.ok()) << ended.error().chain();
  // Just the join was sent; the session ended before any heartbeat.
  EXPECT_EQ(connections().back()["received"].size(), 1u);
  // The reconcile may still be running when the session returns, so its pull is counted only after
  // that work is idle.
  EXPECT_TRUE(wait_realtime_work_idle(60'000));
  EXPECT_EQ(backend_.requests_to("/api/sync/rows").size(), 1u);  // the reconcile's pull
}

TEST_F(RealtimeSessionTest, AnOversizedFrameEndsTheConnection) {
  auto session = start_session();
  joined_connection();
  // One byte over the limit. Text that is not JSON is otherwise just ignored, so it is the length
  // that ends this connection.
  realtime({{"action", "send"}, {"text", " "}, {"repeat", kMaxRealtimeMessage + 1}});
  auto ended = session.get();
  ASSERT_FALSE(ended.ok());
  EXPECT_EQ(ended.error().message(), "websocket read");
}

TEST_F(RealtimeSessionTest, FailuresNameTheirStep) {
  // A real token call gives the address of the running service, which the wrong-key case needs to
  // get as far as the handshake.
  const std::string service = call("/api/sync/realtime-token", {{"workspace_uuid", kWs}})["supabase_url"];
  // Builds a reply that parses, so a case using it fails at the connection and not at the reading
  // of the token.
  auto token_reply = [&](const std::string& url, const std::string& key) {
    return Json{{"token", "t"}, {"supabase_url", url}, {"apikey", key}, {"expires_in", 3600}}.dump();
  };
  struct Case {
    const char* name;
    backend_test::ScriptedReply reply;
    std::string message;
    std::string cause;  // a part of the chain
  };
  const std::vector<Case> cases = {
      {"refused", {.status = 503, .body = "busy"}, "realtime-token 503: busy", ""},
      {"control character", {.body = R"({"token":"a\u0000b","supabase_url":"http://x","apikey":"k","expires_in":9})"},
       "parse realtime-token response", "control character"},
      {"nobody listening", {.body = token_reply("http://127.0.0.1:1", "k")}, "realtime websocket connect",
       "connect"},
      {"no scheme", {.body = token_reply("127.0.0.1:1", "k")}, "realtime websocket connect", ""},
      {"wrong key", {.body = token_reply(service, "not-the-key")}, "realtime websocket connect",
       "handshake"},
  };
  for (const auto& c : cases) {
    backend_.script("POST", "/api/sync/realtime-token", c.reply);
    // Called directly rather than through start_session, since these sessions end by themselves
    // without any control action.
    auto ended = run_realtime_session(kWs);
    ASSERT_FALSE(ended.ok()) << c.name;
    EXPECT_EQ(ended.error().message(), c.message) << c.name;
    EXPECT_NE(ended.error().chain().find(c.cause), std::string::npos) << c.name << ": " << ended.error().chain();
  }
}

TEST_F(RealtimeSessionTest, ChangesOfTheWorkspaceArriveOthersDoNot) {
  auto session = start_session();
  joined_connection();
  const std::string text = "{\"v\":1}";
  remote_put("notes/a.json", text);  // another device's upload
  EXPECT_TRUE(wait_until([&] { return fs::exists(file("notes/a.json")); }));
  // The file's appearance and the log line are separate moments, so each is waited for; the text
  // is read after both.
  EXPECT_TRUE(wait_until([&] { return diag_.contains("[sync-rt] applied pull: notes/a.json"); }));
  EXPECT_EQ(testsupport::read_text(file("notes/a.json")), text);

  realtime({{"action", "foreign_change"}, {"relpath", "foreign.json"}});
  // Waiting for this line first gives the next check its meaning: the file is missing because the
  // row was refused, not because it has yet to be handled.
  EXPECT_TRUE(wait_until([&] { return diag_.contains("[sync-rt] ignored change: row of workspace"); }));
  EXPECT_FALSE(fs::exists(file("foreign.json")));

  // Lets the work of the earlier changes finish before the log is emptied; otherwise a late rows
  // call of theirs could pass for the reconcile that the bad change has to cause.
  EXPECT_TRUE(wait_realtime_work_idle(60'000));
  backend_.reset();
  realtime({{"action", "bad_change"}});
  EXPECT_TRUE(wait_until([&] { return !backend_.requests_to("/api/sync/rows").empty(); }));

  realtime({{"action", "close"}});
  EXPECT_TRUE(session.get().ok());
}

TEST_F(RealtimeSessionTest, TheLoopSpacesConnectionsAndPausesAfterErrors) {
  base::FakeClock clock;
  base::set_clock(&clock);
  RealtimeTiming timing = sync_test::quick_realtime_timing();
  // Connections start at least 1 s apart even when they end well; after an error the loop waits 15
  // s instead.
  timing.min_start_interval_ms = 1000;
  timing.pause_ms = 15000;
  set_realtime_timing(timing);
  realtime({{"action", "token_life"}, {"expires_in", 100}});  // every connection ends in order at once
  auto tokens = [&] { return backend_.requests_to("/api/sync/realtime-token").size(); };
  std::atomic<bool> stop{false};
  std::thread loop([&] { run_realtime_loop_until(stop); });

  // True once the loop has entered a new sleep and is in it now. Looking at the sleeper alone
  // could catch the previous sleep, before the loop had woken and made its next token call.
  auto asleep_after = [&](long calls) {
    return wait_until([&] { return clock.sleep_calls() > calls && clock.sleepers() == 1; });
  };
  ASSERT_TRUE(asleep_after(0));
  EXPECT_EQ(tokens(), 1u);
  // Read before the clock moves. Read afterwards, it might already include the next sleep, and the
  // wait would never see the count rise.
  long calls = clock.sleep_calls();
  clock.advance_ms(1000);
  ASSERT_TRUE(asleep_after(calls));
  EXPECT_EQ(tokens(), 2u);

  // Repeated so that the fourth start fails as well as the third.
  backend_.script("POST", "/api/sync/realtime-token", {.status = 503, .body = "down", .times = 100});
  calls = clock.sleep_calls();
  clock.advance_ms(1000);  // the third start fails: a long pause follows
  ASSERT_TRUE(asleep_after(calls));
  EXPECT_EQ(tokens(), 3u);
  EXPECT_TRUE(diag_.contains("[sync-rt] session ended: realtime-token 503: down"));
  calls = clock.sleep_calls();
  // With 14 s of the 15 s gone there is still no fourth token call; the last second brings it.
  clock.advance_ms(14'000);
  EXPECT_EQ(tokens(), 3u);
  clock.advance_ms(1'000);
  ASSERT_TRUE(asleep_after(calls));
  EXPECT_EQ(tokens(), 4u);

  // The flag goes up before the clock moves, so the loop finds it set on waking. The other way
  // round, it could start another pause that no one advances, and the join would hang.
  stop = true;
  clock.advance_ms(15'000);
  loop.join();
  base::set_clock(nullptr);
}

// Two homes on one machine are one device with two sign-ins: control
// actions and scripted replies can pick one of them.
TEST_F(RealtimeSessionTest, ControlPicksOneSignInOfTheDevice) {
  // Created with this machine's hardware id, so the backend sees the same device under a second
  // pair of tokens.
  const Json other = backend_.create_session("ana@example.com", *read_hardware_uuid());
  const Session other_session{other["device_token"], other["refresh_token"], {}, {}, {}};
  auto token_for = [&](const Session& s) {
    auto resp = api_request_with_refresh("POST", backend_.url() + "/api/sync/realtime-token", s,
                                         Json{{"workspace_uuid", kWs}}.dump());
    // 0 stands for a call that brought no HTTP reply at all.
    return resp.ok() ? resp->status : 0;
  };
  backend_.control("POST", "/_control/script",
                   Json{{"method", "POST"}, {"path", "/api/sync/realtime-token"}, {"status", 503},
                        {"body", "not for you"}, {"device_token", other["device_token"]}});
  // Our sign-in asks first and gets a real token, which shows that the scripted reply is kept for
  // the other one. That one then meets it once, and its next call is answered normally.
  EXPECT_EQ(token_for(*load_session()), 200);
  EXPECT_EQ(token_for(other_session), 503);
  EXPECT_EQ(token_for(other_session), 200);

  // The other sign-in's connection, opened by hand.
  auto resp = api_request_with_refresh("POST", backend_.url() + "/api/sync/realtime-token", other_session,
                                       Json{{"workspace_uuid", kWs}}.dump());
  const auto reply = parse_token_reply(resp->body);
  ASSERT_TRUE(reply.ok());
  auto theirs = WebSocketClient::connect(realtime_websocket_url(reply->supabase_url, reply->apikey),
                                         std::chrono::seconds(5));
  ASSERT_TRUE(theirs.ok()) << theirs.error().chain();
  ASSERT_TRUE((*theirs)->send_text(join_message(reply->token, kWs)).ok());
  // Started after the connection made by hand, so ours is the later of the two and is what
  // connections().back() finds below.
  auto ours = start_session();
  EXPECT_TRUE(sync_test::wait_until([&] {
    const Json all = connections();
    return all.size() == 2 && all[0]["joined"] == true && all[1]["joined"] == true;
  }));

  // Both connections belong to one device, so a count of 1 shows that the drop was aimed by
  // sign-in and not by device.
  EXPECT_EQ(realtime({{"action", "drop"}, {"device_token", other["device_token"]}})["reached"], 1);
  // Begins as a good result so that the loop is entered. The loop reads past the frames before the
  // cut, with at most 1000 waits of 50 ms, or 50 s.
  base::Result<WsFrame> frame = WsFrame{};
  for (int i = 0; i < 1000 && frame.ok(); ++i) frame = (*theirs)->next(std::chrono::milliseconds(50));
  EXPECT_FALSE(frame.ok());  // the join's reply, then the cut
  EXPECT_TRUE(connections().back()["open"].get<bool>());
  realtime({{"action", "close"}});
  EXPECT_TRUE(ours.get().ok());
}

// Over TLS, with the certificate of an authority made for the test.
class RealtimeTlsTest : public ::testing::Test {
 protected:
  // Uses EXPECT because a gtest ASSERT returns from its function, which a constructor does not
  // allow.
  RealtimeTlsTest() {
    backend_test::sign_in_this_device(backend_);
    set_realtime_timing(sync_test::quick_realtime_timing());
    EXPECT_TRUE(set_current_workspace(kWs).ok());
  }
  // Waits for background work while the home and the backend still exist, since the members are
  // destroyed after this body.
  ~RealtimeTlsTest() override {
    EXPECT_TRUE(wait_realtime_work_idle(60'000));
    set_realtime_timing({});
  }
  testsupport::TempHome home_;
  backend_test::LocalBackend backend_{{.tls = true}};
  testsupport::DiagCapture diag_;
};

TEST_F(RealtimeTlsTest, WssVerifiesTheHost) {
  auto session = std::async(std::launch::async, [] { return run_realtime_session(kWs); });
  EXPECT_TRUE(wait_until([&] { return diag_.contains("[sync-rt] join reply: ok"); }));
  backend_.control("POST", "/_control/realtime", Json{{"action", "close"}});
  ASSERT_EQ(session.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  auto ended = session.get();
  EXPECT_TRUE(ended.ok()) << ended.error().chain();

  // The certificate names 127.0.0.1, not "localhost".
  auto resp = api_request_with_refresh("POST", backend_.url() + "/api/sync/realtime-token", *load_session(),
                                       Json{{"workspace_uuid", kWs}}.dump());
  ASSERT_TRUE(resp.ok() && resp->status == 200);
  Json reply = *base::json::parse(resp->body);
  std::string url = reply["supabase_url"];
  ASSERT_TRUE(url.starts_with("https://127.0.0.1:"));
  // Token, key and port stay those of a real reply and only the host's name changes, so the name
  // is what the certificate check has to fail on.
  reply["supabase_url"] = "https://localhost:" + url.substr(std::string("https://127.0.0.1:").size());
  backend_.script("POST", "/api/sync/realtime-token", {.body = reply.dump()});
  ended = run_realtime_session(kWs);
  ASSERT_FALSE(ended.ok());
  EXPECT_EQ(ended.error().message(), "realtime websocket connect");
  // A refused connection would give the same message; the chain shows that the TLS handshake was
  // the step that failed.
  EXPECT_NE(ended.error().chain().find("TLS handshake"), std::string::npos) << ended.error().chain();
}

// The team's authority named by the program's setting carries the token
// call and the socket alike, with the environment pointing every other
// certificate setting at the system's own authorities.
TEST_F(RealtimeTlsTest, TheTeamCaHoldsForTheSocketWhateverTheEnvironmentSays) {
  const SystemAuthorities system = system_authorities();
  ASSERT_TRUE(system.file && system.dir);
  // Declared outside the block so that the session can outlive the changed environment.
  std::future<base::Status> session;
  {
    backend_test::ScopedEnv env({{"TESSARVOLDE_CA_FILE", backend_.cert_path().string()},
                                 {"CURL_CA_BUNDLE", system.file->string()},
                                 {"SSL_CERT_FILE", system.file->string()},
                                 {"SSL_CERT_DIR", system.dir->string()}});
    session = std::async(std::launch::async, [] { return run_realtime_session(kWs); });
    // The join's reply comes after both the token call and the socket's handshake, so waiting for
    // it inside the block keeps the settings in place for both.
    EXPECT_TRUE(wait_until([&] { return diag_.contains("[sync-rt] join reply: ok"); }));
  }
  // The test's own control calls take the environment's authority again.
  backend_.control("POST", "/_control/realtime", Json{{"action", "close"}});
  ASSERT_EQ(session.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  auto ended = session.get();
  EXPECT_TRUE(ended.ok()) << ended.error().chain();
}

}  // namespace
}  // namespace tv
