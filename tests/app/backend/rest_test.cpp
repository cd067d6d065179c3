#include "app/backend/rest.h"

#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/backend/curl_command.h"
#include "app/backend/online.h"
#include "app/backend/team_ca.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "local_backend_fixture.h"
#include "support/curl_config_reader.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

TEST(StatusText, ReadsOnlyPlainUnsignedSixteenBitNumbers) {
  struct Case {
    const char* text;
    std::uint16_t status;
  } cases[] = {{"200", 200},     {"000", 0},     {"99999", 0}, {"-1", 0}, {"abc", 0},
               {"+201", 201},    {" 302 ", 302}, {"", 0},      {"+", 0},  {"-", 0},
               {"65535", 65535}, {"65536", 0},   {"2 00", 0},  {"++1", 0}};
  for (const auto& c : cases) EXPECT_EQ(parse_status_text(c.text), c.status) << c.text;
}

TEST(CurlOutput, SplitsBodyAndStatusAtTheLastLineFeed) {
  struct Case {
    std::string out;
    std::uint16_t status;
    std::string body;
  } cases[] = {
      {"{\"a\":1}\n200", 200, "{\"a\":1}"},
      {"\n204", 204, ""},
      {"line one\nline two\n404", 404, "line one\nline two"},
      {"body ends in a newline\n\n200", 200, "body ends in a newline\n"},
      {"\xff\n200", 200, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    auto resp = parse_curl_output(c.out);
    ASSERT_TRUE(resp.ok()) << c.out;
    EXPECT_EQ(resp->status, c.status);
    EXPECT_EQ(resp->body, c.body);
  }
  auto none = parse_curl_output("200");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(), "malformed curl response (no status line)");
}

TEST(ApiErrorText, PrefersAStringErrorMemberElseTheBodyStart) {
  EXPECT_EQ(api_error_text(R"({"error":"rate limited"})"), "rate limited");
  EXPECT_EQ(api_error_text(R"({"error":42})"), R"({"error":42})");
  EXPECT_EQ(api_error_text(R"({"message":"x"})"), R"({"message":"x"})");
  std::string page = "<html>" + std::string(994, 'p');
  EXPECT_EQ(api_error_text(page), page.substr(0, 180));
  // Characters, not bytes.
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "é";
  EXPECT_EQ(base::text::count_chars(api_error_text(accents)), 180u);
}

TEST(RequireStrField, FailsOnAnythingButAStringMember) {
  auto obj = *base::json::parse(R"({"token":"t","n":1})");
  EXPECT_EQ(*require_str_field(obj, "token"), "t");
  for (auto [json, name] : {std::pair{R"({"token":"t","n":1})", "n"},
                            std::pair{R"(["token"])", "token"}, std::pair{R"({})", "token"}}) {
    auto r = require_str_field(*base::json::parse(json), name);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), fmt::format("missing `{}` in response", name));
  }
}

TEST(BodyForLog, RedactsTokenMembers) {
  std::string logged = body_for_log(
      R"({"device_token":"dt_secret","refresh_token":"rt_secret","nested":{"token":"wt"},"email":"a@b.c"})");
  EXPECT_EQ(logged.find("secret"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("\"wt\""), std::string::npos) << logged;
  EXPECT_NE(logged.find("a@b.c"), std::string::npos);
  EXPECT_EQ(body_for_log("not json " + std::string(300, 'x')).size(), 200u);
}

TEST(CurlCommand, KeepsSecretsOutOfTheArguments) {
  CurlRequest req;
  req.options = {"-sS", "-X", "DELETE"};
  req.headers = {"Authorization: Bearer tok\r\nX-Injected: 1", "Content-Type: application/json"};
  req.body = R"({"q":"say \"hi\"\n"})";
  req.url = "http://127.0.0.1:1/api/x?y=1";
  auto cmd = build_curl_command(req);
  ASSERT_TRUE(cmd.ok());
  EXPECT_EQ(cmd->argv, (std::vector<std::string>{"curl", "-sS", "-X", "DELETE", "--config", "-"}));
  EXPECT_EQ(cmd->config,
            "header = \"Authorization: Bearer tokX-Injected: 1\"\n"
            "header = \"Content-Type: application/json\"\n"
            "header = \"Accept: */*\"\n"
            "json = \"{\\\"q\\\":\\\"say \\\\\\\"hi\\\\\\\"\\\\n\\\"}\"\n"
            "url = \"http://127.0.0.1:1/api/x?y=1\"\n");

  req.body = "@/etc/passwd";
  EXPECT_FALSE(build_curl_command(req).ok());
}

// The body goes to curl in pieces; a piece starting with '@' would make curl
// send the file the rest of it names instead of the text.
TEST(CurlCommand, NoBodyPieceStartsWithAnAtAndThePiecesAreTheBody) {
  constexpr std::size_t kPiece = 32 * 1024;
  const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"a short run at the cut", "\"" + std::string(kPiece - 1, 'a') + "@@@" + std::string(10, 'b') + "\""},
      {"a run filling a whole piece", "\"" + std::string(kPiece, '@') + "x\""},
      {"a run past the body's end", "\"" + std::string(40000, '@')},
      {"a run after a short piece", "[\"a\",\"" + std::string(kPiece + 5, '@') + "/etc/passwd\"]"},
  };
  for (const auto& c : cases) {
    CurlRequest req;
    req.url = "http://x";
    req.body = c.body;
    auto cmd = build_curl_command(req);
    ASSERT_TRUE(cmd.ok()) << c.what;
    std::string joined;
    for (const auto& piece : testsupport::curl_config_values(cmd->config, "json")) {
      EXPECT_FALSE(piece.starts_with('@')) << c.what;
      joined += piece;
    }
    EXPECT_EQ(joined, c.body) << c.what;
  }
}

TEST(CurlCommand, ARunOfAtsTooLongForALineIsRefused) {
  CurlRequest req;
  req.url = "http://x";
  req.body = "\"" + std::string(200 * 1024, '@') + "\"";
  auto cmd = build_curl_command(req);
  ASSERT_FALSE(cmd.ok());
  EXPECT_NE(cmd.error().chain().find("too long"), std::string::npos) << cmd.error().chain();
}

class RestAgainstBackend : public ::testing::Test {
 protected:
  void SetUp() override { ONLINE = true; }
  testsupport::TempHome home_;
};

TEST_F(RestAgainstBackend, AuthorisedRequestArrivesAsTheTableSays) {
  backend_test::LocalBackend backend;
  backend.script("DELETE", "/api/thing", {.status = 202, .body = R"({"ok":true})"});
  auto resp = curl_api_request("DELETE", backend.url() + "/api/thing?x=1", "dt_token", "hw-1",
                               std::string_view(R"({"a":"b"})"));
  ASSERT_TRUE(resp.ok()) << resp.error().chain();
  EXPECT_EQ(resp->status, 202);
  EXPECT_EQ(resp->body, R"({"ok":true})");

  auto seen = backend.requests_to("/api/thing");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "DELETE");
  EXPECT_EQ(seen[0].query, "x=1");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer dt_token");
  EXPECT_EQ(seen[0].header("X-Device-UUID"), "hw-1");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].header("Accept"), "*/*");
  EXPECT_EQ(seen[0].body, R"({"a":"b"})");

  // Without a body: no content type, no body.
  ASSERT_TRUE(curl_api_request("GET", backend.url() + "/api/thing", "t", "h", std::nullopt).ok());
  seen = backend.requests_to("/api/thing");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[1].header("Content-Type"));
  EXPECT_EQ(seen[1].body, "");
}

TEST_F(RestAgainstBackend, LargeBodyArrivesWhole) {
  backend_test::LocalBackend backend;
  std::string text;
  for (int i = 0; text.size() < 3 * 1024 * 1024; ++i) text += fmt::format("{} \"@é\\ ", i);
  std::string body = base::json::to_compact(base::json::Json{{"text", text}});
  backend.script("POST", "/api/big", {.status = 200, .body = "{}"});
  auto resp = curl_post_json(backend.url() + "/api/big", body);
  ASSERT_TRUE(resp.ok()) << resp.error().chain();
  auto seen = backend.requests_to("/api/big");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body.size(), body.size());
  EXPECT_TRUE(seen[0].body == body);
}

TEST_F(RestAgainstBackend, HttpsWithTheCaFromCurlsVariable) {
  backend_test::LocalBackend backend({.tls = true});
  ASSERT_TRUE(backend.url().starts_with("https://"));
  backend.script("POST", "/api/tls", {.status = 200, .body = R"({"ok":1})"});
  auto resp = curl_post_json(backend.url() + "/api/tls", "{}");
  ASSERT_TRUE(resp.ok()) << resp.error().chain();
  EXPECT_EQ(resp->status, 200);

  // Without the CA the certificate is refused, and that is no network outage.
  // What the user reads names the setting that fixes it, in one sentence
  // rather than curl's paragraph about certificates.
  unsetenv("CURL_CA_BUNDLE");
  testsupport::TempHome home;  // no backend settings file either
  const std::string elsewhere = (home.path() / "missing.pem").string();
  const struct {
    std::optional<std::string> team_ca;
    std::string says;
  } cases[] = {
      {std::nullopt, "The backend's certificate is not trusted (SSL certificate problem: "},
      {system_authorities().file->string(), "The backend's certificate is not trusted by the CA in "
                                            "TESSARVOLDE_CA_FILE (" + system_authorities().file->string() + "): "},
      {elsewhere, "TESSARVOLDE_CA_FILE names " + elsewhere + ", which cannot be read: No such file or directory"},
  };
  for (const auto& c : cases) {
    backend_test::ScopedEnv env({{"TESSARVOLDE_CA_FILE", c.team_ca}});
    auto refused = curl_post_json(backend.url() + "/api/tls", "{}");
    ASSERT_FALSE(refused.ok());
    const std::string& message = refused.error().message();
    EXPECT_TRUE(message.starts_with(c.says)) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    if (!c.team_ca) EXPECT_NE(message.find("TESSARVOLDE_CA_FILE"), std::string::npos) << message;
    EXPECT_TRUE(ONLINE.load());
  }
}

// The team's authority, named by the program's own setting, holds whatever
// the environment says about certificates; without the setting, the
// environment pointing at the system's bundle hides the team's authority.
TEST_F(RestAgainstBackend, TheTeamCaHoldsWhateverTheEnvironmentSays) {
  backend_test::LocalBackend backend({.tls = true});
  backend.script("POST", "/api/tls", {.status = 200, .body = R"({"ok":1})", .times = 10});
  const SystemAuthorities system = system_authorities();
  ASSERT_TRUE(system.file && system.dir) << "the system's authorities are not where OpenSSL looks";
  const std::string file = system.file->string(), dir = system.dir->string();
  const std::string team = backend.cert_path().string();
  struct Case {
    const char* what;
    std::map<const char*, std::optional<std::string>> env;
    bool reaches;
  } cases[] = {
      {"team CA, CURL_CA_BUNDLE",
       {{"TESSARVOLDE_CA_FILE", team}, {"CURL_CA_BUNDLE", file}}, true},
      {"team CA, SSL_CERT_DIR and SSL_CERT_FILE",
       {{"TESSARVOLDE_CA_FILE", team}, {"CURL_CA_BUNDLE", std::nullopt}, {"SSL_CERT_DIR", dir},
        {"SSL_CERT_FILE", file}},
       true},
      {"team CA, all three",
       {{"TESSARVOLDE_CA_FILE", team}, {"CURL_CA_BUNDLE", file}, {"SSL_CERT_DIR", dir},
        {"SSL_CERT_FILE", file}},
       true},
      {"no team CA, CURL_CA_BUNDLE the system's",
       {{"TESSARVOLDE_CA_FILE", std::nullopt}, {"CURL_CA_BUNDLE", file}}, false},
  };
  for (const auto& c : cases) {
    backend_test::ScopedEnv env(c.env);
    auto resp = curl_post_json(backend.url() + "/api/tls", "{}");
    EXPECT_EQ(resp.ok(), c.reaches)
        << c.what << ": " << (resp.ok() ? std::to_string(resp->status) : resp.error().chain());
    if (resp.ok()) {
      EXPECT_EQ(resp->status, 200) << c.what;
    }
  }
  // The system's authorities still count beside the team's: a named CA
  // never narrows what an engine with a public certificate needs.
  backend_test::ScopedEnv env({{"TESSARVOLDE_CA_FILE", team}});
  const auto options = team_ca_curl_options();
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[0], (std::pair<std::string, std::string>{"cacert", team}));
  EXPECT_EQ(options[1], (std::pair<std::string, std::string>{"capath", dir}));
}

TEST_F(RestAgainstBackend, FailuresOfTheRunItself) {
  backend_test::LocalBackend backend;
  // A connection dropped without a reply: curl fails, but the network is there.
  backend.script("POST", "/api/drop", {.close = true});
  auto dropped = curl_post_json(backend.url() + "/api/drop", "{}");
  ASSERT_FALSE(dropped.ok());
  EXPECT_TRUE(dropped.error().message().starts_with("network error: curl: (52)"))
      << dropped.error().message();

  // Nothing listens on the port: offline (no run has completed within the grace).
  std::string url = backend.url();
  LAST_CURL_OK_MS = 0;
  auto refused = curl_post_json("http://127.0.0.1:1/api/x", "{}");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), kOfflineMessage);
  EXPECT_FALSE(ONLINE.load());

  // curl missing from the search path.
  testsupport::FakeTools tools;
  setenv("PATH", tools.dir().c_str(), 1);
  auto missing = curl_post_json(url + "/api/x", "{}");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "could not launch curl");
  EXPECT_FALSE(missing.error().causes().empty());
}

// Every process the test process started whose program is curl.
std::vector<pid_t> curl_children() {
  std::vector<pid_t> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    auto pid = base::parse_int(entry.path().filename().string());
    if (!pid) continue;
    // Other processes come and go during the scan: a vanished one is skipped.
    std::string stat = base::read_file(entry.path() / "stat").value_or("");
    auto close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(curl)") == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == getpid()) out.push_back(static_cast<pid_t>(*pid));
  }
  return out;
}

TEST_F(RestAgainstBackend, ProcessListShowsNoTokenNoBodyNoUrl) {
  backend_test::LocalBackend backend;
  backend.script("POST", "/api/slow", {.status = 200, .body = "{}", .delay_ms = 60'000});
  const std::string token = "dt_visible_nowhere";
  const std::string body = R"({"secret_prompt":"private words"})";
  auto pending = std::async(std::launch::async, [&] {
    return curl_api_request("POST", backend.url() + "/api/slow", token, "hw-uuid-x", body);
  });

  // Wait (without sleeping) until curl is running and its request has reached the backend.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<pid_t> children;
  while (std::chrono::steady_clock::now() < deadline) {
    children = curl_children();
    if (!children.empty() && !backend.requests_to("/api/slow").empty()) break;
    std::this_thread::yield();
  }
  ASSERT_FALSE(children.empty());
  for (pid_t pid : children) {
    std::string cmdline = base::read_file(fmt::format("/proc/{}/cmdline", pid)).value_or("");
    EXPECT_EQ(cmdline.find(token), std::string::npos);
    EXPECT_EQ(cmdline.find("private words"), std::string::npos);
    EXPECT_EQ(cmdline.find("hw-uuid-x"), std::string::npos);
    EXPECT_EQ(cmdline.find("/api/slow"), std::string::npos);
  }
  backend.reset();  // releases the delayed reply
  (void)pending.get();
}

}  // namespace
}  // namespace tv
