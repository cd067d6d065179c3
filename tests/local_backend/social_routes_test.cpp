// Publishing routes of the local backend over HTTP: each is behind the
// device's token, accounts are per workspace, a media address takes only the
// type it was made for and only once (and a queued post's media is served
// back in ranges), and drafts keep the id a client made.

#include <cctype>

#include <gtest/gtest.h>

#include "app/backend/local_backend_fixture.h"
#include "app/backend/rest.h"
#include "base/encoding.h"
#include "base/process.h"
#include "support/testsupport.h"

namespace {

using backend_test::LocalBackend;
using Json = base::json::Json;
namespace fs = std::filesystem;

constexpr const char* kSocialWs = "3f1e9a52-6a0c-4b8e-9d2f-2c4b7e1a9d10";
constexpr const char* kOtherWs = "7c2d0e61-1b3a-4c5d-8e9f-0a1b2c3d4e5f";

class SocialRoutesTest : public ::testing::Test {
 protected:
  SocialRoutesTest() { token_ = backend_.create_session("ana@example.com", "hw")["device_token"]; }

  tv::ApiResponse call(const std::string& method, const std::string& path,
                       const std::optional<Json>& body = std::nullopt,
                       const std::string& token = "") {
    std::optional<std::string> text;
    if (body) text = base::json::to_compact(*body);
    auto resp = tv::curl_api_request(method, backend_.url() + path, token.empty() ? token_ : token,
                                     "hw", text);
    EXPECT_TRUE(resp.ok()) << resp.error().chain();
    return resp.ok() ? *resp : tv::ApiResponse{};
  }

  testsupport::TempDir dir_;
  LocalBackend backend_;
  std::string token_;
};

TEST_F(SocialRoutesTest, EveryRouteNeedsTheDevice) {
  const std::string query = std::string("?workspace_uuid=") + kSocialWs;
  struct Route {
    const char* method;
    std::string path;
  } routes[] = {{"GET", "/api/x/accounts" + query},      {"GET", "/api/zernio/accounts" + query},
                {"GET", "/api/x/drafts" + query},        {"GET", "/api/x/repost-settings" + query},
                {"POST", "/api/x/upload-url"},           {"POST", "/api/zernio/upload-url"},
                {"POST", "/api/x/post"},                 {"POST", "/api/x/schedule"},
                {"POST", "/api/zernio/publish"},         {"POST", "/api/x/drafts"},
                {"DELETE", "/api/x/drafts"},             {"PUT", "/api/x/repost-settings"},
                {"GET", "/api/x/scheduled" + query},     {"DELETE", "/api/x/scheduled"},
                {"GET", "/api/x/scheduled-image?key=k"}};
  for (const auto& r : routes) {
    EXPECT_EQ(call(r.method, r.path, Json::object(), "not-a-token").status, 401) << r.path;
  }
  EXPECT_EQ(call("GET", "/api/x/accounts?workspace_uuid=..%2Fx").status, 400);
}

// The reads name their workspace in the query; only its canonical form is
// taken, as the real service keys folders by it.
TEST_F(SocialRoutesTest, TheWorkspaceReadsTakeOnlyALowerCaseUuid) {
  std::string upper = kSocialWs;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* route : {"/api/x/accounts?", "/api/zernio/accounts?", "/api/x/drafts?",
                            "/api/x/repost-settings?", "/api/x/scheduled?", "/api/analytics/list?range=all&"}) {
    EXPECT_EQ(call("GET", std::string(route) + "workspace_uuid=" + kSocialWs).status, 200) << route;
    for (const std::string& bad : {std::string(), "workspace_uuid=" + upper, std::string("workspace_uuid=..%2Fx")}) {
      const auto reply = call("GET", route + bad);
      EXPECT_EQ(reply.status, 400) << route << bad;
      EXPECT_NE(reply.body.find("workspace_uuid must be a lower-case UUID"), std::string::npos) << route << bad;
    }
  }
  EXPECT_EQ(call("GET", std::string("/api/analytics/list?range=all&workspace_uuid=") + kSocialWs, std::nullopt,
                 "not-a-token").status,
            401);
}

TEST_F(SocialRoutesTest, AccountsBelongToOneWorkspaceOfOneAccount) {
  backend_.control("POST", "/_control/social",
                   Json{{"email", "ana@example.com"},
                        {"workspace_uuid", kSocialWs},
                        {"x_accounts", {{{"id", "acc-1"}, {"x_username", "ana"}}}}});
  auto listed = call("GET", std::string("/api/x/accounts?workspace_uuid=") + kSocialWs);
  EXPECT_EQ(base::json::parse(listed.body).value(),
            Json({{"accounts", {{{"id", "acc-1"}, {"x_username", "ana"}}}}}));
  auto other = call("GET", std::string("/api/x/accounts?workspace_uuid=") + kOtherWs);
  EXPECT_EQ(base::json::parse(other.body).value(), Json({{"accounts", Json::array()}}));

  const std::string ben = backend_.create_session("ben@example.com", "hw")["device_token"];
  auto post = call("POST", "/api/x/post", Json{{"x_account_id", "acc-1"}, {"text", "hi"}}, ben);
  EXPECT_EQ(post.status, 404);
  EXPECT_NE(post.body.find("account_not_found"), std::string::npos);
  EXPECT_EQ(call("POST", "/api/x/post", Json{{"x_account_id", "acc-1"}, {"text", "hi"}}).status,
            200);
}

TEST_F(SocialRoutesTest, AMediaAddressTakesOnlyItsOwnType) {
  auto made = call("POST", "/api/x/upload-url", Json{{"content_type", "image/png"}, {"ext", "png"}});
  ASSERT_EQ(made.status, 200);
  const Json target = base::json::parse(made.body).value();
  EXPECT_EQ(call("POST", "/api/x/upload-url", Json{{"content_type", "image/png"}, {"ext", "../x"}}).status,
            400);

  const fs::path file = dir_.path() / "a.png";
  testsupport::write_text(file, "png");
  auto put = [&](const std::string& type) {
    base::RunOptions run;
    run.argv = {"curl", "-sS", "-o", "/dev/null", "-w", "%{http_code}", "-H", "Content-Type: " + type,
                "-T", file.string(), target["url"].get<std::string>()};
    auto done = base::run(run);
    return done.ok() ? done->out : "";
  };
  EXPECT_EQ(put("image/jpeg"), "403");
  EXPECT_EQ(put("image/png"), "200");
  // One address, one upload: a replay cannot replace what was posted.
  EXPECT_EQ(put("image/png"), "403");

  // A queued post's stored media: a signed address that serves byte ranges.
  const std::string key = target["key"];
  auto got = call("GET", "/api/x/scheduled-image?key=" + base::percent_encode(key));
  ASSERT_EQ(got.status, 200);
  base::RunOptions range;
  range.argv = {"curl", "-sS", "-r", "1-2", base::json::parse(got.body).value()["url"].get<std::string>()};
  auto part = base::run(range);
  ASSERT_TRUE(part.ok());
  EXPECT_EQ(part->out, "ng");
  EXPECT_EQ(call("GET", "/api/x/scheduled-image?key=x-media%2Fnone").status, 404);
}

TEST_F(SocialRoutesTest, DraftsKeepTheIdTheClientMade) {
  const Json ask = {{"workspace_uuid", kSocialWs}, {"id", "client-made"},
                    {"x_account_id", "a"},         {"text", "one"},
                    {"image_keys", Json::array()}, {"video_key", nullptr}};
  auto first = base::json::parse(call("POST", "/api/x/drafts", ask).body).value()["draft"];
  EXPECT_EQ(first["id"], "client-made");
  Json again = ask;
  again["text"] = "two";
  auto second = base::json::parse(call("POST", "/api/x/drafts", again).body).value()["draft"];
  EXPECT_EQ(second["created_at"], first["created_at"]);
  EXPECT_EQ(second["text"], "two");
  auto listed =
      base::json::parse(call("GET", std::string("/api/x/drafts?workspace_uuid=") + kSocialWs).body);
  EXPECT_EQ(listed.value()["drafts"].size(), 1u);

  EXPECT_EQ(
      call("DELETE", "/api/x/drafts", Json{{"workspace_uuid", kSocialWs}, {"id", "client-made"}})
          .status,
      200);
  EXPECT_EQ(
      call("DELETE", "/api/x/drafts", Json{{"workspace_uuid", kSocialWs}, {"id", "client-made"}})
          .status,
      404);
}

}  // namespace
