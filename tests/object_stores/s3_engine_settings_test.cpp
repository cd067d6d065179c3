// What the S3 engine is told and what it does when it cannot be asked: the
// settings from the options and the environment, the start against an
// engine that refuses or is away, and a call to an engine gone mid-run.

#include <gtest/gtest.h>

#include <httplib.h>

#include "base/fs.h"
#include "deployment/deployment_options.h"
#include "s3_gateway.h"
#include "objects/s3_settings.h"
#include "objects/s3_xml.h"
#include "support/testsupport.h"

namespace {

using namespace localbackend;
namespace fs = std::filesystem;

// The map moves into the returned closure, so the lookup owns its values and stays usable after
// the call ends. A name the map lacks gives nullopt, as an unset variable would; that is how a
// case below leaves a setting out.
Environment env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(S3Settings, ReadsTheEnvironmentAndTheKeyFile) {
  testsupport::TempDir dir;
  const fs::path key = dir.path() / "key";
  // The access key is on the first line and the secret on the second. The blanks around the secret
  // must be trimmed while its own slash, plus and equals sign survive.
  ASSERT_TRUE(base::atomic_write(key, "AKID\n  s3cret/+=  \n").ok());
  // The endpoint carries the default http port and a trailing slash; both must be gone from the
  // stored value.
  auto settings = s3_settings("s3://team-objects", env_of({{"TESSARVOLDE_S3_ENDPOINT", "http://127.0.0.1:80/"},
                                                           {"TESSARVOLDE_S3_KEY_FILE", key.string()}}));
  ASSERT_TRUE(settings.ok()) << settings.error().chain();
  EXPECT_EQ(settings->bucket, "team-objects");
  EXPECT_EQ(settings->endpoint, "http://127.0.0.1");  // as the Host header names it
  // No region is in the environment given above, so this is the default.
  EXPECT_EQ(settings->region, "us-east-1");
  EXPECT_EQ(settings->credentials.access_key, "AKID");
  EXPECT_EQ(settings->credentials.secret_key, "s3cret/+=");
}

TEST(S3Settings, EachRefusalNamesItsSetting) {
  testsupport::TempDir dir;
  const fs::path key = dir.path() / "key";
  const fs::path one_line = dir.path() / "one-line";
  // The mixed-case secret appears in no other input, so finding it in an error can only mean the
  // file's contents leaked.
  ASSERT_TRUE(base::atomic_write(key, "AKID\nVeRyPrIvAtE\n").ok());
  ASSERT_TRUE(base::atomic_write(one_line, "AKID VeRyPrIvAtE\n").ok());
  const std::string endpoint = "http://127.0.0.1:7480";
  // Each row spoils one setting and keeps the other two good, so the error can rightly name only
  // that one. The bucket names fail for a capital letter and for being a single character; the key
  // file is left out, missing from disk, or has both parts on one line.
  const struct {
    std::string objects;
    std::map<std::string, std::string> env;
    std::string named;
  } cases[] = {
      {"s3://Team", {{"TESSARVOLDE_S3_ENDPOINT", endpoint}, {"TESSARVOLDE_S3_KEY_FILE", key}}, "--objects"},
      {"s3://a", {{"TESSARVOLDE_S3_ENDPOINT", endpoint}, {"TESSARVOLDE_S3_KEY_FILE", key}}, "--objects"},
      {"s3://team", {{"TESSARVOLDE_S3_KEY_FILE", key}}, "TESSARVOLDE_S3_ENDPOINT"},
      {"s3://team", {{"TESSARVOLDE_S3_ENDPOINT", "ftp://h"}, {"TESSARVOLDE_S3_KEY_FILE", key}},
       "TESSARVOLDE_S3_ENDPOINT"},
      {"s3://team", {{"TESSARVOLDE_S3_ENDPOINT", "http://h/path"}, {"TESSARVOLDE_S3_KEY_FILE", key}},
       "TESSARVOLDE_S3_ENDPOINT"},
      {"s3://team", {{"TESSARVOLDE_S3_ENDPOINT", endpoint}}, "TESSARVOLDE_S3_KEY_FILE"},
      {"s3://team",
       {{"TESSARVOLDE_S3_ENDPOINT", endpoint}, {"TESSARVOLDE_S3_KEY_FILE", (dir.path() / "none").string()}},
       "TESSARVOLDE_S3_KEY_FILE"},
      {"s3://team", {{"TESSARVOLDE_S3_ENDPOINT", endpoint}, {"TESSARVOLDE_S3_KEY_FILE", one_line}},
       "TESSARVOLDE_S3_KEY_FILE"},
  };
  for (const auto& c : cases) {
    auto settings = s3_settings(c.objects, env_of(c.env));
    // An assertion, not an expectation, because the next lines read error(), which needs a failed
    // result.
    ASSERT_FALSE(settings.ok()) << c.named;
    EXPECT_NE(settings.error().chain().find(c.named), std::string::npos) << settings.error().chain();
    // Matters most for the one-line file, where the text being complained about itself holds the
    // secret.
    EXPECT_EQ(settings.error().chain().find("VeRyPrIvAtE"), std::string::npos) << settings.error().chain();
  }
}

TEST(S3Engine, AnEngineThatDoesNotAnswerStopsTheStart) {
  testsupport::TempDir dir;
  // A port that was free a moment ago: nobody listens there.
  const int port = testsupport::unused_loopback_port();
  // The open itself has to reach the engine: the refused connection comes back as an error naming
  // the endpoint setting, not as a store that fails on its first use.
  auto store = S3Store::open({fmt::format("http://127.0.0.1:{}", port), "us-east-1", "team", {"AKID", "secret"}},
                             dir.path() / "downloads");
  ASSERT_FALSE(store.ok());
  EXPECT_NE(store.error().chain().find("TESSARVOLDE_S3_ENDPOINT"), std::string::npos)
      << store.error().chain();
}

TEST(S3Engine, AKeyTheEngineRefusesStopsTheStart) {
  auto gateway = s3_test::shared_gateway();
  // The gateway call yields either a gateway or the reason there is none; the latter skips the
  // test, and the std::get below relies on that.
  if (auto* reason = std::get_if<std::string>(&gateway)) GTEST_SKIP() << *reason;
  testsupport::TempDir dir;
  auto settings = s3_test::settings_for(std::get<s3_test::Gateway>(gateway), "tv-refused");
  // The access key stays valid and only the secret is one character too long, so the engine
  // answers but rejects the signature. The error must then point at the key file, not at the
  // endpoint.
  settings.credentials.secret_key += "x";
  auto store = S3Store::open(settings, dir.path() / "downloads");
  ASSERT_FALSE(store.ok());
  EXPECT_NE(store.error().chain().find("TESSARVOLDE_S3_KEY_FILE"), std::string::npos)
      << store.error().chain();
}

// Once running, an engine that fails is never taken for a missing object.
TEST(S3Engine, AnEngineGoneMidRunIsUnavailableNotEmpty) {
  testsupport::TempDir dir;
  httplib::Server engine;
  // A HEAD is answered by the GET handler, without the body.
  engine.Get(".*", [](const httplib::Request&, httplib::Response& res) {
    // A well-formed page with no objects, given for a GET of whatever path.
    res.set_content("<ListBucketResult><IsTruncated>false</IsTruncated></ListBucketResult>",
                    "application/xml");
  });
  // Atomic because the test thread changes it while the server's threads read it.
  std::atomic<int> status{200};
  // Runs before the routes. Only a HEAD gets the chosen status, and at 200 it too falls through to
  // the route above, so the engine looks healthy while the store opens.
  engine.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    if (req.method != "HEAD" || status == 200) return httplib::Server::HandlerResponse::Unhandled;
    res.status = status;
    return httplib::Server::HandlerResponse::Handled;
  });
  engine.set_keep_alive_max_count(1);  // no connection outlives its call, so stop() is quick
  const int port = engine.bind_to_any_port("127.0.0.1");
  // Bound is listening: calls wait in the backlog until the loop takes them.
  std::thread serving([&] { engine.listen_after_bind(); });
  auto store = S3Store::open({fmt::format("http://127.0.0.1:{}", port), "us-east-1", "team", {"AKID", "secret"}},
                             dir.path() / "downloads");
  ASSERT_TRUE(store.ok()) << store.error().chain();

  // Capturing starts after the open, so the lines counted at the end come only from the calls
  // below.
  testsupport::DiagCapture log;
  status = 503;
  EXPECT_THROW((*store)->stat("k"), ObjectStoreUnavailable);
  // A 404 is a real answer: the object is missing and the engine is up. It therefore also ends the
  // outage the 503 began, which logs the second line.
  status = 404;
  EXPECT_FALSE((*store)->stat("k"));
  // stop() makes the listening loop return so that the join can finish; from then on nothing holds
  // the port and connections are refused.
  engine.stop();
  serving.join();
  try {
    (void)(*store)->stat("k");
    // Reached only if stat returns. The try block stands in for EXPECT_THROW because the message
    // is checked too.
    ADD_FAILURE() << "a stat of an engine that is gone";
  } catch (const ObjectStoreUnavailable& e) {
    // Why, in words: not the HTTP library's one-word name for it.
    EXPECT_TRUE(std::string_view(e.what()).ends_with(": could not connect (refused, or no route to it)")) << e.what();
  }
  // Throws like stat but adds no log line, since the outage that stat began is still open.
  EXPECT_THROW((*store)->list("p/"), ObjectStoreUnavailable);
  // Unlike the two calls above, this one reports the failure as an empty result and a log line,
  // without throwing.
  EXPECT_FALSE((*store)->local_file("k"));
  // Each outage is a line when it begins and one when it ends (the failed
  // download has its own).
  const auto lines = log.lines();
  // In order: the 503 begins an outage, the 404 ends it, the refused HEAD begins another, and the
  // download fails. Asserted because the lines are indexed next.
  ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
  EXPECT_NE(lines[0].find("stopped answering: HEAD "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(": it answered 503"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("answers again, after "), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("stopped answering: HEAD "), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("download of an object failed"), std::string::npos) << lines[3];
}

TEST(S3Xml, ReadsAListingPageAndRefusesABrokenOne) {
  auto page = s3xml::parse_list_page(
      "<ListBucketResult><IsTruncated>true</IsTruncated><NextContinuationToken>t&amp;1</NextContinuationToken>"
      "<Contents><Key>a%20b/%C3%BC</Key><Size>12</Size></Contents>"
      "<Contents><Key>a&lt;</Key><Size>0</Size></Contents></ListBucketResult>");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->objects.size(), 2u);
  // Keys are percent-decoded as well as XML-unescaped: %20 becomes a space and %C3%BC the two
  // bytes of one UTF-8 letter.
  EXPECT_EQ(page->objects[0].key, "a b/\xC3\xBC");
  EXPECT_EQ(page->objects[0].size, 12u);
  EXPECT_EQ(page->objects[1].key, "a<");
  EXPECT_EQ(page->next_token, "t&1");

  // In order: nothing at all, another root element, an object without a size, a negative size, a
  // truncated page with no token to continue from, and a reply cut off midway. Each must fail as a
  // whole rather than pass for a short or empty listing.
  for (const char* broken : {
           "", "<Error><Code>AccessDenied</Code></Error>",
           "<ListBucketResult><Contents><Key>k</Key></Contents></ListBucketResult>",
           "<ListBucketResult><Contents><Key>k</Key><Size>-1</Size></Contents></ListBucketResult>",
           "<ListBucketResult><IsTruncated>true</IsTruncated></ListBucketResult>",
           "<ListBucketResult><Contents><Key>k",
       })
    EXPECT_FALSE(s3xml::parse_list_page(broken)) << broken;
}

TEST(S3Xml, DeleteRequestEscapesKeysAndItsResultCounts) {
  // The ampersand must be escaped once only: escaping it after the others would turn &lt; into
  // &amp;lt;.
  EXPECT_NE(s3xml::delete_request({"a&b<c>\"'"}).find("<Key>a&amp;b&lt;c&gt;&quot;&apos;</Key>"),
            std::string::npos);
  auto result = s3xml::parse_delete_result(
      "<DeleteResult><Deleted><Key>a</Key></Deleted><Deleted><Key>b</Key></Deleted>"
      "<Error><Key>c</Key><Code>AccessDenied</Code></Error></DeleteResult>");
  ASSERT_TRUE(result);
  // The refused key is not counted as deleted; its code is kept apart as the first error.
  EXPECT_EQ(result->deleted, 2u);
  EXPECT_EQ(result->first_error, "AccessDenied");
  // Hex 41 and decimal 66 are A and B. An unknown name, a zero character and a lone ampersand stay
  // as written instead of failing the text.
  EXPECT_EQ(s3xml::decode_text("&#x41;&#66;&bogus;&#0;&"), "AB&bogus;&#0;&");
}

// An engine's reply has no bound on its size: read with a scan to the
// reply's end for each element, these 8 MB were minutes of work.
TEST(S3Xml, AReplyOfManyElementsIsReadInOnePass) {
  constexpr std::size_t kDeleted = 200'000;
  std::string reply = "<DeleteResult>";
  for (std::size_t i = 0; i < kDeleted; ++i) reply += "<Deleted><Key>k" + std::to_string(i) + "</Key></Deleted>";
  reply += "</DeleteResult>";
  auto result = s3xml::parse_delete_result(reply);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->deleted, kDeleted);

  // A self-closing element must yield an empty text of its own. Pairing the first one with the
  // next closing tag would swallow the element after it and lose the count.
  const auto both = s3xml::elements("<Key/><Key>a</Key><Key/><Key>b</Key>", "Key");
  EXPECT_EQ(std::vector<std::string>(both.begin(), both.end()),
            (std::vector<std::string>{"", "a", "", "b"}));
}

// Loopback addresses pass without TLS, others need it. An https public URL does not stand in for
// TLS, and a wildcard address needs both. A host name other than localhost is refused even with
// TLS.
TEST(DeploymentOptions, ListeningOutsideLoopbackNeedsTls) {
  const struct {
    std::string listen;
    std::optional<std::string> public_url;
    bool tls;
    bool refused;
  } cases[] = {
      {"127.0.0.1", std::nullopt, false, false},
      {"127.0.0.2", std::nullopt, false, false},
      {"::1", std::nullopt, false, false},
      {"localhost", std::nullopt, false, false},
      {"192.0.2.10", std::nullopt, false, true},
      {"192.0.2.10", std::nullopt, true, false},
      {"0.0.0.0", "https://backend.example.org", false, true},
      {"0.0.0.0", std::nullopt, true, true},  // links would name no reachable address
      {"0.0.0.0", "https://backend.example.org", true, false},
      {"::", "https://backend.example.org", true, false},
      {"backend.example.org", std::nullopt, true, true},
  };
  for (const auto& c : cases) {
    DeploymentOptions options;
    options.listen = c.listen;
    options.public_url = c.public_url;
    EXPECT_EQ(deployment_refusal(options, c.tls).has_value(), c.refused) << c.listen << " tls " << c.tls;
  }
}

TEST(DeploymentOptions, LinksNameThePublicAddress) {
  DeploymentOptions options;
  EXPECT_EQ(take_deployment_option("--public-url", "https://b.example.org:8443/", options), OptionUse::Taken);
  // The public URL wins over the listening port: 8443 is kept, 8787 goes unused, and the trailing
  // slash is dropped.
  EXPECT_EQ(public_base(options, true, 8787), "https://b.example.org:8443");
  EXPECT_EQ(with_port(public_base(options, true, 8787), 40000), "https://b.example.org:40000");
  EXPECT_EQ(take_deployment_option("--public-url", "https://b.example.org/path", options), OptionUse::Bad);
  EXPECT_EQ(take_deployment_option("--public-url", "file:///etc", options), OptionUse::Bad);
  // An option of some other part is reported as not taken, which differs from a bad value.
  EXPECT_EQ(take_deployment_option("--port", "1", options), OptionUse::NotOurs);

  DeploymentOptions v6;
  v6.listen = "::1";
  // With no public URL the base is built from the listen address, the scheme from the TLS flag. An
  // IPv6 address gets brackets so that its own colons are not read as the port's.
  EXPECT_EQ(public_base(v6, false, 8787), "http://[::1]:8787");
  // Only the colon after the closing bracket starts the port to be replaced.
  EXPECT_EQ(with_port("http://[::1]:8787", 9), "http://[::1]:9");
}

}  // namespace
