// The backend as a team's: where it may listen, the address its links name,
// and its start against an S3 engine that does not answer. Nothing here
// reaches past loopback: refused options stop the backend before it binds,
// and the public address is only ever written into links, never called.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/backend/local_backend_fixture.h"
#include "app/backend/rest.h"
#include "base/fs.h"
#include "support/testsupport.h"

namespace {

using backend_test::local_backend_executable;
namespace fs = std::filesystem;

// A loopback port that was free a moment ago.
int free_port() {
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(sock);
  return ntohs(addr.sin_port);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    auto end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

TEST(Deployment, TheBackendRefusesToStartAndSaysWhyInOneLine) {
  testsupport::TempDir dir;
  ASSERT_TRUE(base::atomic_write(dir.path() / "key", "AKID\nVeRyPrIvAtE\n").ok());
  const std::string closed = fmt::format("http://127.0.0.1:{}", free_port());
  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>> env;
    int exit_code;
    std::string named;
  } cases[] = {
      {{"--listen", "192.0.2.1"}, {}, 2, "--tls-cert"},
      {{"--listen", "0.0.0.0"}, {}, 2, "--tls-cert"},
      {{"--objects", "s3://team"},
       {{"TESSARVOLDE_S3_ENDPOINT", closed}, {"TESSARVOLDE_S3_KEY_FILE", (dir.path() / "key").string()}},
       1,
       "TESSARVOLDE_S3_ENDPOINT"},
      {{"--objects", "s3://team"},
       {{"TESSARVOLDE_S3_ENDPOINT", closed}, {"TESSARVOLDE_S3_KEY_FILE", std::nullopt}},
       1,
       "TESSARVOLDE_S3_KEY_FILE"},
      {{"--objects", "/srv/objects"}, {}, 2, "--objects"},
  };
  for (const auto& c : cases) {
    base::RunOptions run;
    run.argv = {local_backend_executable().string(), "--port", "0", "--state", (dir.path() / "state").string()};
    run.argv.insert(run.argv.end(), c.args.begin(), c.args.end());
    run.env = c.env;
    run.timeout = std::chrono::seconds(60);
    auto ended = base::run(run);
    ASSERT_TRUE(ended.ok()) << ended.error().chain();
    EXPECT_EQ(ended->exit_code, c.exit_code) << c.named << ": " << ended->err;
    EXPECT_TRUE(ended->out.empty()) << c.named << ": " << ended->out;
    const auto lines = lines_of(ended->err);
    ASSERT_EQ(lines.size(), 1u) << c.named << ": " << ended->err;
    EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("VeRyPrIvAtE"), std::string::npos) << lines[0];
  }
}

TEST(Deployment, SignInLinksNameThePublicAddress) {
  testsupport::TempDir dir;
  const int port = free_port();
  base::Subprocess::Options p;
  p.argv = {local_backend_executable().string(), "--port", std::to_string(port), "--state",
            (dir.path() / "state").string(), "--public-url", "https://team.example.org/"};
  p.pipe_stdin = false;
  p.on_stderr_line = [](std::string_view) {};
  auto backend = base::Subprocess::start(std::move(p));
  ASSERT_TRUE(backend.ok()) << backend.error().chain();
  EXPECT_EQ(backend->read_line(), "https://team.example.org");

  // Asked where it listens; the public address is only written into links.
  const std::string here = fmt::format("http://127.0.0.1:{}", port);
  auto sent = tv::curl_post_json(here + "/api/auth/magic-link", R"({"email":"ana@example.com"})");
  ASSERT_TRUE(sent.ok()) << sent.error().chain();
  ASSERT_EQ(sent->status, 200) << sent->body;
  base::RunOptions get;
  get.argv = {"curl", "-sS", here + "/_control/magic-links"};
  auto links = base::run(get);
  ASSERT_TRUE(links.ok());
  auto parsed = base::json::parse(links->out);
  ASSERT_TRUE(parsed.ok()) << links->out;
  ASSERT_EQ(parsed->size(), 1u);
  EXPECT_TRUE((*parsed)[0]["url"].get<std::string>().starts_with("https://team.example.org/auth/magic/"))
      << (*parsed)[0]["url"];
}

}  // namespace
