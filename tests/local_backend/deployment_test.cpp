// The backend as a team's: where it may listen, the address its links name,
// and its start against an S3 engine that does not answer. Nothing here
// reaches past loopback: refused options stop the backend before it binds,
// and the public address is only ever written into links, never called.

#include <gtest/gtest.h>

#include <httplib.h>

#include "app/backend/local_backend_fixture.h"
#include "app/backend/rest.h"
#include "base/fs.h"
#include "support/testsupport.h"

namespace {

using backend_test::local_backend_executable;
namespace fs = std::filesystem;

// Cuts text at each newline. A newline at the very end adds no empty last line, so "a\nb\n" gives
// {"a", "b"}, and empty text gives no lines at all; an empty line in the middle is kept. The tests
// count on this when they ask for an exact number of stderr lines.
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

// Runs the real executable once per row of a table and lets it end by itself. A row passes when
// the exit code matches, stdout is empty and stderr is one line holding the expected text. The
// files made first are inputs the rows share, so a row that changed them would disturb those after
// it.
TEST(Deployment, TheBackendRefusesToStartAndSaysWhyInOneLine) {
  testsupport::TempDir dir;
  // The second line is a marker: the loop below looks for it in each refusal, so an error that
  // quotes the key file's contents fails the test.
  ASSERT_TRUE(base::atomic_write(dir.path() / "key", "AKID\nVeRyPrIvAtE\n").ok());
  // A certificate with its key, another key, and a file that is no key.
  base::RunOptions make;
  make.argv = {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
               "-keyout", (dir.path() / "tls-key.pem").string(), "-out", (dir.path() / "tls-cert.pem").string()};
  ASSERT_TRUE(base::run(make).ok());
  base::RunOptions other;
  // A well-formed key that does not belong to the certificate, so its row can be refused for the
  // mismatch alone and not for a file that cannot be read.
  other.argv = {"openssl", "genrsa", "-out", (dir.path() / "other-key.pem").string(), "2048"};
  ASSERT_TRUE(base::run(other).ok());
  ASSERT_TRUE(base::atomic_write(dir.path() / "not-a-key.pem", "-----BEGIN NOTHING-----\n").ok());
  const std::string cert = (dir.path() / "tls-cert.pem").string();
  const std::string key = (dir.path() / "tls-key.pem").string();
  const std::string missing = (dir.path() / "missing.pem").string();
  // One number handed to both --port and --realtime-port in the row about the two colliding.
  const std::string taken_twice = std::to_string(testsupport::unused_loopback_port());
  const std::string allow = (dir.path() / "allow").string();
  ASSERT_TRUE(base::atomic_write(allow, "team.example\n").ok());
  const std::vector<std::string> relay = {"--smtp-url", "smtp://127.0.0.1:2525", "--smtp-from", "tv@team.example"};
  // Puts the relay options in front of a row's own. The rows about --sign-in-allow and the
  // password file need them, or the refusal could be about a missing relay option instead. It
  // works on a copy, so relay stays the same for the next row.
  auto with_relay = [&](std::vector<std::string> more) {
    std::vector<std::string> args = relay;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // A loopback port picked because nothing is using it, so a connection to it is refused and the
  // start has an engine that does not answer.
  const std::string closed = fmt::format("http://127.0.0.1:{}", testsupport::unused_loopback_port());
  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>> env;
    // In the rows below, 2 goes with a refused command-line option and 1 with an S3 engine setting
    // taken from the environment.
    int exit_code;
    // Text the single stderr line must contain. It is mostly the option with the value given, so a
    // message naming the wrong option or file does not pass.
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
      {{"--tls-cert", cert}, {}, 2, "--tls-cert " + cert},
      {{"--tls-cert", cert, "--tls-key", missing}, {}, 2, "--tls-key " + missing},
      {{"--tls-cert", cert, "--tls-key", (dir.path() / "not-a-key.pem").string()}, {}, 2,
       "--tls-key " + (dir.path() / "not-a-key.pem").string()},
      {{"--tls-cert", cert, "--tls-key", (dir.path() / "other-key.pem").string()}, {}, 2,
       "--tls-key " + (dir.path() / "other-key.pem").string()},
      {{"--tls-cert", (dir.path() / "not-a-key.pem").string(), "--tls-key", cert}, {}, 2,
       "--tls-cert " + (dir.path() / "not-a-key.pem").string()},
      {with_relay({"--sign-in-allow", missing}), {}, 2, "--sign-in-allow " + missing},
      {with_relay({"--sign-in-allow", allow, "--smtp-user", "tv", "--smtp-password-file", missing}), {}, 2,
       "--smtp-password-file " + missing},
      {with_relay({}), {}, 2, "--sign-in-allow"},
      {{"--sign-in-allow", allow}, {}, 2, "--smtp-url"},
      {with_relay({"--sign-in-allow", (dir.path() / "not-a-key.pem").string()}), {}, 2,
       "--sign-in-allow " + (dir.path() / "not-a-key.pem").string()},
      // A value out of range is named with the range it must be in.
      {{"--put-address-s", "0"}, {}, 2, "--put-address-s 0: whole seconds from 1 to 900"},
      {{"--get-address-s", "3601"}, {}, 2, "--get-address-s 3601: whole seconds from 1 to 3600"},
      {{"--realtime-port", "http"}, {}, 2, "--realtime-port http: a port from 1 to 65535"},
      {{"--port", "70000"}, {}, 2, "--port 70000: a port from 0 to 65535"},
      {{"--transcribe-cores", "0"}, {}, 2, "--transcribe-cores 0: a number of cores from 1 to 1024"},
      {{"--port", taken_twice, "--realtime-port", taken_twice}, {}, 2,
       "--realtime-port " + taken_twice + " is the backend's own --port"},
      // Off loopback the certificate must name the address clients reach.
      {{"--listen", "192.0.2.1", "--tls-cert", cert, "--tls-key", key}, {}, 2,
       "--tls-cert " + cert + " names 127.0.0.1, not 192.0.2.1"},
      {{"--listen", "0.0.0.0", "--public-url", "https://team.example.org", "--tls-cert", cert, "--tls-key", key},
       {}, 2, "--tls-cert " + cert + " names 127.0.0.1, not team.example.org"},
  };
  for (const auto& c : cases) {
    base::RunOptions run;
    // The row's arguments come after these, so a row may give --port a second time: the rows with
    // 70000 and with the shared port expect the later value to be the one judged.
    run.argv = {local_backend_executable().string(), "--port", "0", "--state", (dir.path() / "state").string()};
    run.argv.insert(run.argv.end(), c.args.begin(), c.args.end());
    run.env = c.env;
    // A backend that wrongly accepted its options would go on serving; the limit keeps such a row
    // from hanging the test.
    run.timeout = std::chrono::seconds(60);
    auto ended = base::run(run);
    ASSERT_TRUE(ended.ok()) << ended.error().chain();
    EXPECT_EQ(ended->exit_code, c.exit_code) << c.named << ": " << ended->err;
    // A backend that starts prints its address for the caller to read, so any output here means it
    // got further than it should.
    EXPECT_TRUE(ended->out.empty()) << c.named << ": " << ended->out;
    const auto lines = lines_of(ended->err);
    // This has to be an assertion that stops the test, because lines[0] is read next and would not
    // exist if stderr were empty.
    ASSERT_EQ(lines.size(), 1u) << c.named << ": " << ended->err;
    EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("VeRyPrIvAtE"), std::string::npos) << lines[0];
  }
}

// On loopback the one user may reach the backend by a name of their own: a
// certificate that names another host is a warning, not a refusal. (The
// engine that does not answer ends the start once the warning is out.)
TEST(Deployment, OnLoopbackACertificateForAnotherHostIsOneWarning) {
  testsupport::TempDir dir;
  base::RunOptions make;
  // The subject says "backend", but the warning expected below lists just the two alternative
  // names. Once a certificate has those, its common name is left out of the message.
  make.argv = {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=backend",
               "-addext", "subjectAltName=DNS:backend.team.example,IP:192.0.2.10",
               "-keyout", (dir.path() / "key.pem").string(), "-out", (dir.path() / "cert.pem").string()};
  ASSERT_TRUE(base::run(make).ok());
  ASSERT_TRUE(base::atomic_write(dir.path() / "engine-key", "AKID\nsecret\n").ok());
  base::RunOptions run;
  run.argv = {local_backend_executable().string(), "--port", "0", "--state", (dir.path() / "state").string(),
              "--tls-cert", (dir.path() / "cert.pem").string(), "--tls-key", (dir.path() / "key.pem").string(),
              "--objects", "s3://team"};
  run.env = {{"TESSARVOLDE_S3_ENDPOINT", fmt::format("http://127.0.0.1:{}", testsupport::unused_loopback_port())},
             {"TESSARVOLDE_S3_KEY_FILE", (dir.path() / "engine-key").string()}};
  run.timeout = std::chrono::seconds(60);
  auto ended = base::run(run);
  ASSERT_TRUE(ended.ok()) << ended.error().chain();
  const auto lines = lines_of(ended->err);
  // The order matters as well as the count: the certificate warning comes first, then the engine
  // error that ends the start.
  ASSERT_EQ(lines.size(), 2u) << ended->err;
  EXPECT_NE(lines[0].find("warning: --tls-cert " + (dir.path() / "cert.pem").string() +
                          " names backend.team.example, 192.0.2.10, not 127.0.0.1"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("TESSARVOLDE_S3_ENDPOINT"), std::string::npos) << lines[1];
}

// Starts a backend that keeps running, asks it for a sign-in link over loopback, then reads the
// pending link back through the control route to see which host it names.
TEST(Deployment, SignInLinksNameThePublicAddress) {
  testsupport::TempDir dir;
  // The port is chosen here rather than left to the backend with 0, because the line it prints
  // holds the public address and so could not tell the test where to connect.
  const int port = testsupport::unused_loopback_port();
  base::Subprocess::Options p;
  // The public address is given with a trailing slash on purpose. The printed line must come
  // without it, and the link must have one slash before "auth", not two.
  p.argv = {local_backend_executable().string(), "--port", std::to_string(port), "--state",
            (dir.path() / "state").string(), "--public-url", "https://team.example.org/"};
  p.pipe_stdin = false;
  p.on_stderr_line = [](std::string_view) {};
  auto backend = base::Subprocess::start(std::move(p));
  ASSERT_TRUE(backend.ok()) << backend.error().chain();
  // Reading this line also holds back the requests below until the backend has announced itself.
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
  // The state directory is new and one link was asked for, so exactly one is pending; the next
  // line indexes it.
  ASSERT_EQ(parsed->size(), 1u);
  EXPECT_TRUE((*parsed)[0]["url"].get<std::string>().starts_with("https://team.example.org/auth/magic/"))
      << (*parsed)[0]["url"];
}

}  // namespace

namespace {

// Once running, an engine that fails makes the routes that need it answer
// with a 5xx, which clients retry, not with "nothing there".
TEST(Deployment, AFailingEngineGivesTheRoutesA5xx) {
  testsupport::TempDir dir;
  ASSERT_TRUE(base::atomic_write(dir.path() / "key", "AKID\nsecret\n").ok());
  // An engine stand-in: the start's bucket check and listing pass, then its
  // HEADs fail as the test says.
  std::atomic<int> head_status{200};
  httplib::Server engine;
  // One request per connection: no idle connection is kept open that could hold a server thread
  // when the engine is stopped.
  engine.set_keep_alive_max_count(1);
  // httplib sends HEAD requests to the Get handlers too, so this one pattern takes both and has to
  // tell them apart by method.
  engine.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.method == "HEAD") {
      res.status = head_status;
      return;
    }
    // An empty listing marked as not truncated, so the caller has no further page to ask for.
    res.set_content("<ListBucketResult><IsTruncated>false</IsTruncated></ListBucketResult>",
                    "application/xml");
  });
  // Binding comes before the thread starts, so the port is known here and the backend can be
  // pointed at it straight away.
  const int port = engine.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { engine.listen_after_bind(); });

  {
    // The backend lives in an inner block so that it is gone before the engine it talks to is
    // stopped.
    backend_test::LocalBackend backend(
        {.args = {"--objects", "s3://team"},
         .env = {{"TESSARVOLDE_S3_ENDPOINT", fmt::format("http://127.0.0.1:{}", port)},
                 {"TESSARVOLDE_S3_KEY_FILE", (dir.path() / "key").string()}}});
    const auto session = backend.create_session("ana@example.com", "hw");
    // Registers the same workspace_uuid that the presign request below names, with the same device
    // token and hardware id.
    auto registered = tv::curl_api_request(
        "POST", backend.url() + "/api/workspaces/register", session["device_token"].get<std::string>(), "hw",
        R"({"workspace_uuid":"3f1e9a52-6a0c-4b8e-9d2f-2c4b7e1a9d10","name":"W"})");
    ASSERT_TRUE(registered.ok() && registered->status == 200);
    const std::string body =
        R"({"workspace_uuid":"3f1e9a52-6a0c-4b8e-9d2f-2c4b7e1a9d10","relpaths":["notes/a.json"]})";
    // Sends the same request each time, so a change in the answer can come just from head_status.
    // If the call itself fails, that is recorded and an empty response is returned for the checks
    // that follow.
    auto ask = [&] {
      auto resp = tv::curl_api_request("POST", backend.url() + "/api/workspaces/sync/presign-get",
                                       session["device_token"].get<std::string>(), "hw", body);
      EXPECT_TRUE(resp.ok());
      return resp.ok() ? *resp : tv::ApiResponse{};
    };
    // The start needed a 200 from HEAD; from here on the engine reports itself unavailable, and
    // the route must say so with its own 503 and JSON body.
    head_status = 503;
    auto unavailable = ask();
    EXPECT_EQ(unavailable.status, 503);
    EXPECT_EQ(unavailable.body, R"({"error":"object storage unavailable"})");
    // A 404 is a real answer: the object does not exist. The route then succeeds and leaves the
    // path out of downloads.
    head_status = 404;
    auto missing = ask();
    EXPECT_EQ(missing.status, 200) << missing.body;
    EXPECT_EQ(base::json::parse(missing.body).value_or(base::json::Json())["downloads"].size(), 0u);
  }
  // stop() makes listen_after_bind return, which lets the join below finish; the other way round
  // the join would wait for good.
  engine.stop();
  serving.join();
}

}  // namespace
