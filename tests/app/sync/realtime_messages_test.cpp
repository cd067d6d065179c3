// What the realtime client makes of the backend's token reply and of the
// channel's frames, and the exact texts it sends.

#include "app/sync/realtime_messages.h"

#include <gtest/gtest.h>

#include "app/sync/realtime_token.h"

namespace tv {
namespace {

using Json = base::json::Json;
// Serves both as the id in the join's filter and as the subscribed workspace handed to
// read_change, so a row that names a different id has to be turned away.
constexpr const char* kRealtimeWs = "5b0c2a8e-7d41-4f3a-9e62-1c8d3f7a2b90";

TEST(RealtimeToken, RepliesThatReadAndRepliesThatDoNot) {
  struct Case {
    const char* name;
    std::string body;
    bool ok;
  };
  // An unknown member such as "x" does no harm, but a missing or repeated one does. The life has
  // to be a whole number from zero up: 0 and 3600 read, while -1, 1.5 and "60" do not. The key
  // ends up in the query of the socket's address, where "k&vsn=2" could pass for a second
  // parameter.
  const std::vector<Case> cases = {
      {"all four", R"({"token":"t","supabase_url":"http://h","apikey":"k","expires_in":3600,"x":1})", true},
      {"zero life", R"({"token":"t","supabase_url":"http://h","apikey":"k","expires_in":0})", true},
      {"missing key", R"({"token":"t","supabase_url":"http://h","expires_in":3600})", false},
      {"key twice", R"({"token":"t","token":"u","supabase_url":"u","apikey":"k","expires_in":1})", false},
      {"negative life", R"({"token":"t","supabase_url":"u","apikey":"k","expires_in":-1})", false},
      {"fractional life", R"({"token":"t","supabase_url":"u","apikey":"k","expires_in":1.5})", false},
      {"life as text", R"({"token":"t","supabase_url":"u","apikey":"k","expires_in":"60"})", false},
      {"newline in token", R"({"token":"t\nx","supabase_url":"u","apikey":"k","expires_in":1})", false},
      {"escape in key", R"({"token":"t","supabase_url":"u","apikey":"k\u001b","expires_in":1})", false},
      {"query in key", R"({"token":"t","supabase_url":"u","apikey":"k&vsn=2","expires_in":1})", false},
      {"CR in address", R"({"token":"t","supabase_url":"http://h\r","apikey":"k","expires_in":1})", false},
      {"not an object", R"([1])", false},
      {"trailing text", R"({"token":"t","supabase_url":"u","apikey":"k","expires_in":1} x)", false},
  };
  for (const auto& c : cases) {
    auto got = parse_token_reply(c.body);
    EXPECT_EQ(got.ok(), c.ok) << c.name;
    if (!got.ok()) {
      // The message is the same for each bad shape, so a caller cannot tell from it which rule was
      // broken.
      EXPECT_EQ(got.error().message(), "parse realtime-token response") << c.name;
    }
  }
  // Reads the first row of the table a second time for its values, so that row has to stay a reply
  // that parses.
  auto good = parse_token_reply(cases[0].body);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good->expires_in, 3600u);
  EXPECT_EQ(good->apikey, "k");
}

// The scheme is mapped from https to wss and from http to ws, and any other is left as it stands,
// so this step does not refuse "ftp". Trailing slashes go before the path is added: "base///"
// gives "base/realtime", not "base///realtime".
TEST(RealtimeToken, WebsocketAddressFromTheServiceBase) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://rt.example.test/base///", "wss://rt.example.test/base/realtime/v1/websocket?apikey=K&vsn=1.0.0"},
      {"http://127.0.0.1:9000", "ws://127.0.0.1:9000/realtime/v1/websocket?apikey=K&vsn=1.0.0"},
      {"ftp://h/", "ftp://h/realtime/v1/websocket?apikey=K&vsn=1.0.0"},
  };
  for (const auto& [base, url] : cases) EXPECT_EQ(realtime_websocket_url(base, "K"), url) << base;
}

// The texts are compared byte for byte, with the keys of every object in alphabetical order. The
// join has ref "1", which is why heartbeats start at 2; a ref is sent as text even though
// heartbeat_message takes a number.
TEST(RealtimeMessages, JoinAndHeartbeatTexts) {
  EXPECT_EQ(
      join_message("tok", kRealtimeWs),
      std::string(
          R"({"event":"phx_join","payload":{"access_token":"tok","config":{"postgres_changes":[)"
          R"({"event":"*","filter":"workspace_uuid=eq.)") +
          kRealtimeWs +
          R"(","schema":"public","table":"sync_files"}]}},"ref":"1","topic":"realtime:sync:)" +
          kRealtimeWs + R"("})");
  EXPECT_EQ(heartbeat_message(2), R"({"event":"heartbeat","payload":{},"ref":"2","topic":"phoenix"})");
  EXPECT_EQ(heartbeat_message(12), R"({"event":"heartbeat","payload":{},"ref":"12","topic":"phoenix"})");
}

// A phx_reply is sorted by its ref first: "1" answers the join whatever the status, while another
// ref matters only when its status is an error.
TEST(RealtimeMessages, IncomingFrames) {
  const std::string ref2_error = R"({"event":"phx_reply","payload":{"status":"error"},"ref":"2"})";
  auto in = read_incoming(R"({"event":"phx_reply","payload":{"status":"ok"},"ref":"1"})");
  ASSERT_TRUE(std::holds_alternative<JoinReply>(in));
  EXPECT_EQ(std::get<JoinReply>(in).status, "ok");
  in = read_incoming(R"({"event":"phx_reply","payload":{},"ref":"1"})");
  ASSERT_TRUE(std::holds_alternative<JoinReply>(in));
  // A join reply without a status is still a join reply, with an empty status, rather than an
  // ignored frame.
  EXPECT_EQ(std::get<JoinReply>(in).status, "");
  in = read_incoming(ref2_error);
  ASSERT_TRUE(std::holds_alternative<ReplyError>(in));
  // The error carries the whole frame as it arrived, not just its status.
  EXPECT_EQ(std::get<ReplyError>(in).text, ref2_error);
  // A number is not the join's ref "1".
  EXPECT_TRUE(std::holds_alternative<ReplyError>(
      read_incoming(R"({"event":"phx_reply","payload":{"status":"error"},"ref":1})")));
  // The event name alone makes a change message; a missing payload is left for read_change to
  // judge.
  EXPECT_TRUE(std::holds_alternative<ChangeMessage>(read_incoming(R"({"event":"postgres_changes"})")));
  // The last frame names its event twice. If the later name won, it would count as a change, so a
  // repeated key has to make the frame unreadable.
  for (const char* ignored :
       {R"({"event":"phx_reply","payload":{"status":"ok"},"ref":"2"})",
        R"({"event":"presence_state","payload":{}})", R"({"event":"system"})", "not json", "[]",
        R"({"event":"phx_reply","event":"postgres_changes"})"})
    EXPECT_TRUE(std::holds_alternative<Ignored>(read_incoming(ignored))) << ignored;
}

// Wraps `data` as the frame's payload data and reads it as a change of kRealtimeWs. The parse
// result is dereferenced unchecked, so `data` has to be valid JSON.
ChangeOrder change_of(const std::string& data) {
  return read_change(
      *base::json::parse(R"({"event":"postgres_changes","payload":{"data":)" + data + "}}"),
      kRealtimeWs);
}

TEST(RealtimeMessages, RowsBecomeChanges) {
  struct Case {
    const char* name;
    std::string data;
    bool deleted;
    std::optional<std::uint64_t> size;
  };
  // A row counts as deleted when deleted_at holds anything but null, so even false and "" delete.
  // With a null record the path comes from old_record. A size that is not a whole number from zero
  // up is dropped while the change stands: -1, 3.0 and "3" give no size, but 0 stays 0.
  const std::vector<Case> cases = {
      {"insert", R"({"type":"INSERT","record":{"relpath":"a.json","size":3}})", false, 3},
      {"deleted_at set",
       R"({"type":"UPDATE","record":{"relpath":"a.json","deleted_at":"2026-01-01"}})",
       true,
       {}},
      {"deleted_at false", R"({"record":{"relpath":"a.json","deleted_at":false}})", true, {}},
      {"deleted_at empty", R"({"record":{"relpath":"a.json","deleted_at":""}})", true, {}},
      {"deleted_at null", R"({"record":{"relpath":"a.json","deleted_at":null,"size":0}})", false,
       0},
      {"delete of old row",
       R"({"type":"DELETE","record":null,"old_record":{"relpath":"a.json"}})",
       true,
       {}},
      {"negative size", R"({"record":{"relpath":"a.json","size":-1}})", false, {}},
      {"fractional size", R"({"record":{"relpath":"a.json","size":3.0}})", false, {}},
      {"size as text", R"({"record":{"relpath":"a.json","size":"3"}})", false, {}},
      {"same workspace",
       std::string(R"({"record":{"relpath":"a.json","workspace_uuid":")") + kRealtimeWs + "\"}}",
       false,
       {}},
  };
  for (const auto& c : cases) {
    auto order = change_of(c.data);
    // Has to stop the test here, because std::get on another alternative would throw.
    ASSERT_TRUE(std::holds_alternative<RealtimeChange>(order)) << c.name;
    const auto& change = std::get<RealtimeChange>(order);
    EXPECT_EQ(change.relpath, "a.json") << c.name;
    // Most of the rows name no workspace, so the id in the change has to come from the
    // subscription.
    EXPECT_EQ(change.workspace_id, kRealtimeWs) << c.name;
    EXPECT_EQ(change.deleted, c.deleted) << c.name;
    EXPECT_EQ(change.size, c.size) << c.name;
  }
  auto full = std::get<RealtimeChange>(
      change_of(R"({"record":{"relpath":"a.json","download_url":"http://x/y","updated_at_ms":77}})"));
  EXPECT_EQ(full.download_url, "http://x/y");
  EXPECT_EQ(full.updated_at_ms, 77);
}

TEST(RealtimeMessages, OddShapesReconcileAndBadRowsChangeNothing) {
  // None of these holds a record or old_record that is an object; an array or a text in that place
  // does not count. What changed is unknown, so the answer is to reconcile.
  for (const char* message :
       {R"({})", R"({"payload":{}})", R"({"payload":"x"})", R"({"payload":{"data":{}}})",
        R"({"payload":{"data":{"type":"INSERT"}}})", R"({"payload":{"data":{"record":[1],"old_record":"x"}}})"})
    EXPECT_TRUE(
        std::holds_alternative<Reconcile>(read_change(*base::json::parse(message), kRealtimeWs)))
        << message;

  // Here there is a row, but its path or workspace cannot be used, so nothing is done, not even a
  // reconcile. An empty record object falls on this side, while empty data above reconciles. In
  // the JSON, "a\\b" is a path with one backslash.
  for (const char* row :
       {R"({})", R"({"relpath":7})", R"({"relpath":"../escape"})", R"({"relpath":"/etc/passwd"})",
        R"({"relpath":"a/./b"})", R"({"relpath":"a\\b"})", R"({"relpath":""})",
        R"({"relpath":"a.json","workspace_uuid":"00000000-0000-4000-8000-000000000000"})"}) {
    auto order = change_of(std::string(R"({"record":)") + row + "}");
    EXPECT_TRUE(std::holds_alternative<NoChange>(order)) << row;
  }
}

}  // namespace
}  // namespace tv
