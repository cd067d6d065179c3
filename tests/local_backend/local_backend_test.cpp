/*
 * Exercises a running local backend over HTTP: sign-in, token rotation and revocation, saved
 * state, the browser pages, scripted replies and the chat route. Most tests start their own
 * backend, so links, tokens and logged requests do not carry over between them. The usual path is
 * to ask for a magic link, claim its code or let create_session give a session, then call routes
 * with the device token and the hardware id it belongs to. The helpers send JSON and hand back the
 * raw response, so a test can check refusals as easily as successes.
 */
#include <gtest/gtest.h>

#include "app/backend/local_backend_fixture.h"
#include "app/backend/rest.h"
#include "support/testsupport.h"

namespace {

using backend_test::LocalBackend;
using Json = base::json::Json;
namespace fs = std::filesystem;

// A body that is not JSON becomes a null value, so a test fails at its own comparison instead of
// stopping here.
Json body_of(const tv::ApiResponse& resp) {
  return base::json::parse(resp.body).value_or(Json());
}

// For routes that take no device token. A refusal such as 401 still counts as an answer and is
// returned; just a request that got no answer is recorded as a failure, and then an empty response
// stands for it.
tv::ApiResponse post(const LocalBackend& backend, const std::string& path, const Json& body) {
  auto resp = tv::curl_post_json(backend.url() + path, base::json::to_compact(body));
  EXPECT_TRUE(resp.ok()) << resp.error().chain();
  return resp.ok() ? *resp : tv::ApiResponse{};
}

// Like post, but sends a device token and hardware id. Tests pass a wrong one of either to see the
// call refused.
tv::ApiResponse authorised(const LocalBackend& backend, const std::string& path,
                           const std::string& token, const std::string& hw, const Json& body) {
  auto resp =
      tv::curl_api_request("POST", backend.url() + path, token, hw, base::json::to_compact(body));
  EXPECT_TRUE(resp.ok()) << resp.error().chain();
  return resp.ok() ? *resp : tv::ApiResponse{};
}

TEST(LocalBackend, ClaimCodesAreSingleUse) {
  LocalBackend backend;
  ASSERT_EQ(post(backend, "/api/auth/magic-link", {{"email", "ana@example.com"}}).status, 200);
  std::string code = backend.magic_links()[0]["claim_code"];
  // Kept in a variable because the same claim is sent twice: the first must succeed and the second
  // get 400, as the code is spent.
  Json claim = {{"claim_code", code},
                {"hardware_uuid", "hw"},
                {"device_name", "n"},
                {"os", "o"},
                {"app_version", "v"}};
  auto first = post(backend, "/api/devices/claim", claim);
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(body_of(first)["email"], "ana@example.com");
  EXPECT_TRUE(body_of(first)["device_token_expires_at"].get<std::string>().ends_with(".000Z"));
  EXPECT_EQ(post(backend, "/api/devices/claim", claim).status, 400);
  // Claiming also takes the link off the pending list, not just out of use.
  EXPECT_TRUE(backend.magic_links().empty());
}

TEST(LocalBackend, RefreshRotatesAndRefusesASpentToken) {
  LocalBackend backend;
  Json s = backend.create_session("ana@example.com", "hw");
  // Holds the first refresh token throughout, so sending req again replays a token that has
  // already been exchanged.
  Json req = {{"hardware_uuid", "hw"}, {"refresh_token", s["refresh_token"]}};
  auto first = post(backend, "/api/devices/refresh", req);
  ASSERT_EQ(first.status, 200);
  EXPECT_NE(body_of(first)["refresh_token"], s["refresh_token"]);

  auto again = post(backend, "/api/devices/refresh", req);
  EXPECT_EQ(again.status, 401);
  EXPECT_EQ(tv::api_error_text(again.body), "refresh token already used");

  // This token is the new, unspent one, so the wrong hardware id is the one reason left for the
  // 401.
  Json other = {{"hardware_uuid", "other"}, {"refresh_token", body_of(first)["refresh_token"]}};
  EXPECT_EQ(post(backend, "/api/devices/refresh", other).status, 401);
}

TEST(LocalBackend, SelfDisconnectEndsOnlyThatSignIn) {
  LocalBackend backend;
  // Two homes of one machine signed in with one address: one device, two sign-ins.
  Json leaving = backend.create_session("ana@example.com", "hw");
  Json staying = backend.create_session("ana@example.com", "hw");
  // Used as a probe: the status tells whether a device token is still accepted for that hardware
  // id.
  auto mint = [&](const Json& token, const std::string& hw) {
    return authorised(backend, "/api/devices/mint-web-token", token, hw, Json::object()).status;
  };
  auto refresh = [&](const Json& token) {
    return post(backend, "/api/devices/refresh", {{"hardware_uuid", "hw"}, {"refresh_token", token}});
  };
  EXPECT_EQ(mint(leaving["device_token"], "hw"), 200);
  EXPECT_EQ(mint(leaving["device_token"], "other"), 401);
  // The leaving sign-in refreshed once: the log-out names its spent token.
  auto rotated = refresh(leaving["refresh_token"]);
  ASSERT_EQ(rotated.status, 200);
  const Json latest = body_of(rotated);

  // Names the token that was spent by the refresh above. Logging out must still find the sign-in
  // it came from, and with it the newer pair.
  const Json spent_out = {{"hardware_uuid", "hw"}, {"refresh_token", leaving["refresh_token"]}};
  EXPECT_EQ(post(backend, "/api/devices/self-disconnect",
                 {{"hardware_uuid", "other"}, {"refresh_token", leaving["refresh_token"]}})
                .status,
            401);
  // The refused log-out from the wrong hardware id must also have changed nothing, so the latest
  // token is tried before the real log-out.
  EXPECT_EQ(mint(latest["device_token"], "hw"), 200) << "another machine logged nobody out";
  ASSERT_EQ(post(backend, "/api/devices/self-disconnect", spent_out).status, 200);

  // Every token that sign-in was given is refused, the first and the latest.
  EXPECT_EQ(mint(leaving["device_token"], "hw"), 401);
  EXPECT_EQ(mint(latest["device_token"], "hw"), 401);
  // The first token was already spent and the second was not, yet both must say "sign-in revoked":
  // revocation takes precedence over "refresh token already used".
  for (const Json& token : {leaving["refresh_token"], latest["refresh_token"]}) {
    auto refused = refresh(token);
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(tv::api_error_text(refused.body), "sign-in revoked");
  }

  // The other home's sign-in goes on: its calls, and its refresh with the
  // new pair it gets.
  EXPECT_EQ(mint(staying["device_token"], "hw"), 200);
  // Two refreshes in a row, the second with the token the first one gave, show that the chain goes
  // on and not just that the old device token still works.
  auto renewed = refresh(staying["refresh_token"]);
  ASSERT_EQ(renewed.status, 200);
  EXPECT_EQ(mint(body_of(renewed)["device_token"], "hw"), 200);
  EXPECT_EQ(refresh(body_of(renewed)["refresh_token"]).status, 200);
}

TEST(LocalBackend, StateOutlivesARestart) {
  testsupport::TempDir state;
  std::string token;
  {
    // The inner block ends this backend before the next one opens the same directory. Just the
    // token string is carried over, so the second backend can know it from the saved state alone.
    LocalBackend backend({.state_dir = state.path()});
    token = backend.create_session("ana@example.com", "hw")["device_token"];
  }
  LocalBackend backend({.state_dir = state.path()});
  EXPECT_EQ(authorised(backend, "/api/devices/mint-web-token", token, "hw", Json::object()).status,
            200);
  for (auto name : {"accounts.json", "devices.json", "tokens.json"})
    EXPECT_TRUE(fs::exists(state.path() / name)) << name;
}

TEST(LocalBackend, DamagedStateIsKeptAside) {
  testsupport::TempDir state;
  // Cut-off JSON, put there before the backend starts. It must start anyway and be able to issue
  // and accept new tokens.
  testsupport::write_text(state.path() / "tokens.json", "{ torn");
  LocalBackend backend({.state_dir = state.path()});
  Json s = backend.create_session("ana@example.com", "hw");
  EXPECT_EQ(
      authorised(backend, "/api/devices/mint-web-token", s["device_token"], "hw", Json::object())
          .status,
      200);
  // Counts files whose names begin with ".tokens.json.damaged". Exactly one means the torn file
  // was set aside once and not overwritten by the new state.
  int kept = 0;
  for (const auto& e : fs::directory_iterator(state.path()))
    kept += e.path().filename().string().starts_with(".tokens.json.damaged");
  EXPECT_EQ(kept, 1);
}

TEST(LocalBackend, SignInPagesEndInTheDeepLink) {
  LocalBackend backend;
  // The local stand-in for the Google page: a form, then the deep link.
  base::RunOptions form;
  form.argv = {"curl", "-sS", backend.url() + "/api/auth/google-desktop"};
  auto page = base::run(form);
  ASSERT_TRUE(page.ok());
  EXPECT_NE(page->out.find("<form"), std::string::npos);

  base::RunOptions submit;
  // --data-urlencode makes curl send a POST and encodes what follows "email=", so the & goes out
  // as %26 and does not split the form into two fields. The address has an & so that the escaping
  // on the pages can be checked.
  submit.argv = {"curl", "-sS", "--data-urlencode", "email=a&b@example.com",
                 backend.url() + "/api/auth/google-desktop"};
  auto done = base::run(submit);
  ASSERT_TRUE(done.ok());
  auto links = backend.magic_links();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0]["via"], "google");
  std::string deep = links[0]["deep_link"];
  EXPECT_TRUE(deep.starts_with("tessarvolde://auth/callback?claim_code="));
  // The page must hold the same deep link that the control list reports, since following it is
  // what completes the sign-in.
  EXPECT_NE(done->out.find(deep), std::string::npos);
  EXPECT_NE(done->out.find("a&amp;b@example.com"), std::string::npos);  // escaped

  // The page listing pending links.
  base::RunOptions list;
  list.argv = {"curl", "-sS", backend.url() + "/"};
  auto listing = base::run(list);
  ASSERT_TRUE(listing.ok());
  EXPECT_NE(listing->out.find(links[0]["url"].get<std::string>()), std::string::npos);
  // The address must not appear raw in this page either, where an unescaped & would be wrong HTML.
  EXPECT_EQ(listing->out.find("a&b@"), std::string::npos);
}

TEST(LocalBackend, ScriptsLogAndReset) {
  LocalBackend backend;
  // Good for two requests: both get 503, and the third falls through to the normal handling, which
  // has no such route and gives 404.
  backend.script("POST", "/api/any", {.status = 503, .body = "busy", .times = 2});
  EXPECT_EQ(post(backend, "/api/any", Json::object()).status, 503);
  EXPECT_EQ(post(backend, "/api/any", Json::object()).status, 503);
  EXPECT_EQ(post(backend, "/api/any", Json::object()).status, 404);  // scripts used up
  EXPECT_EQ(backend.requests().size(), 3u);                          // control calls are not logged
  // Left unused on purpose. After the reset the same request gives 404, which shows that pending
  // scripts are dropped along with the request log.
  backend.script("POST", "/api/any", {.status = 503});
  backend.reset();
  EXPECT_TRUE(backend.requests().empty());
  EXPECT_EQ(post(backend, "/api/any", Json::object()).status, 404);
}

TEST(LocalBackend, ASecondBackendOnABusyPortStopsInsteadOfSharingIt) {
  LocalBackend first;
  const std::string port = first.url().substr(first.url().rfind(':') + 1);
  // A state directory of its own, so the port is the one thing the two backends compete for.
  testsupport::TempDir state;
  base::RunOptions second;
  second.argv = {backend_test::local_backend_executable().string(), "--port", port, "--state",
                 state.path().string()};
  // A backend that shares the port would listen for good; the time limit
  // turns that into a failure instead of a hang.
  second.timeout = std::chrono::seconds(20);
  auto ran = base::run(second);
  ASSERT_TRUE(ran.ok()) << ran.error().chain();
  EXPECT_FALSE(ran->timed_out);
  EXPECT_EQ(ran->exit_code, 1);
  EXPECT_EQ(ran->out, "");
  EXPECT_NE(ran->err.find("[local-backend] port " + port + " is already in use"), std::string::npos)
      << ran->err;
  // The first one keeps every request.
  EXPECT_EQ(post(first, "/api/auth/magic-link", {{"email", "ana@example.com"}}).status, 200);
  // Exactly one link, the one just asked for, shows that the request reached the first backend.
  EXPECT_EQ(first.magic_links().size(), 1u);
}

TEST(LocalBackend, ChatNeedsADeviceAndAnswersInTheAskedShape) {
  LocalBackend backend;
  Json req = {{"messages", {{{"role", "user"}, {"content", "Name this clip please"}}}}};
  EXPECT_EQ(authorised(backend, "/api/llm/chat", "nope", "hw", req).status, 401);
  Json s = backend.create_session("ana@example.com", "hw");
  auto plain = authorised(backend, "/api/llm/chat", s["device_token"], "hw", req);
  ASSERT_EQ(plain.status, 200);
  // With no tools in the request, this short message comes back as the reply, which gives the test
  // a fixed text to compare.
  EXPECT_EQ(body_of(plain)["choices"][0]["message"]["content"], "Name this clip please");

  // The schema fixes what the answer must look like: minItems 2 gives two items, minimum 3 makes
  // start 3, and kind takes the first enum value, "a".
  req["tools"] = *base::json::parse(R"([{"type":"function","function":{"name":"topics",
      "parameters":{"type":"object","properties":{"items":{"type":"array","minItems":2,
      "items":{"type":"object","properties":{"start":{"type":"integer","minimum":3},
      "kind":{"enum":["a","b"]}}}}}}}}])");
  auto tool = authorised(backend, "/api/llm/chat", s["device_token"], "hw", req);
  ASSERT_EQ(tool.status, 200);
  auto call = body_of(tool)["choices"][0]["message"]["tool_calls"][0]["function"];
  EXPECT_EQ(call["name"], "topics");
  // The arguments arrive as a string that itself holds JSON, so they need a second parse after the
  // response body.
  auto args = *base::json::parse(call["arguments"].get<std::string>());
  ASSERT_EQ(args["items"].size(), 2u);
  EXPECT_EQ(args["items"][0]["start"], 3);
  EXPECT_EQ(args["items"][0]["kind"], "a");
}

}  // namespace

namespace {

TEST(LocalBackend, ExtractionIsAwayUnlessScripted) {
  LocalBackend backend;
  // Without a script this route answers 502 with an error text, so no test depends on the outside
  // service.
  auto away = post(backend, "/api/youtube/extract", {{"url", "https://youtu.be/x"}});
  EXPECT_EQ(away.status, 502);
  EXPECT_EQ(body_of(away)["error"], "extraction service unavailable");
  // The script replaces the whole answer, status and body, for the same request that was refused
  // above.
  backend.script("POST", "/api/youtube/extract",
                 {.status = 200, .body = R"({"video_url":"http://h/v","audio_url":"http://h/a"})"});
  auto scripted = post(backend, "/api/youtube/extract", {{"url", "https://youtu.be/x"}});
  EXPECT_EQ(scripted.status, 200);
  EXPECT_EQ(body_of(scripted)["audio_url"], "http://h/a");
}

}  // namespace
