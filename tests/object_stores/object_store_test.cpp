// One test body, two engines: the folder engine, whose addresses the real
// backend serves (the store here shares its state folder and URL secret),
// and the S3 engine on the run's shared gateway. Transfers go through the
// presigned addresses with the headers each engine hands out.

#include <gtest/gtest.h>

#include <httplib.h>

#include "app/backend/local_backend_fixture.h"
#include "base/clock.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "objects/folder_store.h"
#include "s3_gateway.h"
#include "objects/s3_store.h"
#include "support/testsupport.h"

namespace {

using namespace localbackend;
namespace fs = std::filesystem;

struct Reply {
  int status = 0;
  std::string body;
};

// One request to a full address, the path sent as it is.
Reply http(const std::string& method, const std::string& url,
           const std::map<std::string, std::string>& headers = {}, const std::string& body = {}) {
  const auto host_end = url.find('/', url.find("://") + 3);
  httplib::Client client(url.substr(0, host_end));
  client.set_url_encode(false);
  httplib::Request req;
  req.method = method;
  req.path = url.substr(host_end);
  for (const auto& [name, value] : headers) req.headers.emplace(name, value);
  req.body = body;
  if (method == "PUT") req.headers.emplace("Content-Length", std::to_string(body.size()));
  httplib::Response res;
  httplib::Error error;
  if (!client.send(req, res, error)) return {0, httplib::to_string(error)};
  return {res.status, res.body};
}

class ObjectStoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "folder") {
      backend_.emplace();
      store_ = std::make_unique<FolderStore>(backend_->state_dir() / "objects", backend_->url());
      return;
    }
    auto gateway = s3_test::shared_gateway();
    if (auto* reason = std::get_if<std::string>(&gateway)) GTEST_SKIP() << *reason;
    // A bucket per test: the run's tests share the gateway.
    const std::string bucket = "tv-" + base::uuid_v4();
    auto opened = S3Store::open(s3_test::settings_for(std::get<s3_test::Gateway>(gateway), bucket),
                                dir_.path() / "downloads");
    ASSERT_TRUE(opened.ok()) << opened.error().chain();
    store_ = std::move(*opened);
  }

  // Stores `body` under `key` through a signed PUT; the status the engine gave.
  int put(const std::string& key, const std::string& body, std::string writer = {}) {
    auto address = store_->presign_put(key, body.size(), "text/plain", std::move(writer));
    return http("PUT", address.url, address.headers, body).status;
  }

  testsupport::TempDir dir_;
  std::optional<backend_test::LocalBackend> backend_;
  std::unique_ptr<ObjectStore> store_;
};

TEST_P(ObjectStoreTest, KeepsWhatASignedPutSent) {
  const std::string key = "ws/a b+c/ünï.txt";
  auto address = store_->presign_put(key, 5, "text/plain", "writer-1");
  ASSERT_EQ(http("PUT", address.url, address.headers, "hello").status, 200);

  auto object = store_->stat(key);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->key, key);
  EXPECT_EQ(object->size, 5u);
  EXPECT_EQ(object->content_type, "text/plain");
  EXPECT_EQ(object->writer, "writer-1");

  auto got = http("GET", store_->presign_get(key));
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "hello");
  auto file = store_->local_file(key);
  ASSERT_TRUE(file);
  EXPECT_EQ(base::read_file(*file).value_or(""), "hello");

  // An upload through a new address replaces the object whole, with its own writer.
  ASSERT_EQ(put(key, "bye", "writer-2"), 200);
  EXPECT_EQ(store_->stat(key)->writer, "writer-2");
  EXPECT_EQ(http("GET", store_->presign_get(key)).body, "bye");
}

TEST_P(ObjectStoreTest, RefusesAPutThatBreaksItsTerms) {
  auto address = store_->presign_put("k", 5, "text/plain", "w");
  const auto other_key = [&] {
    std::string url = address.url;
    url.replace(url.find("/k?"), 3, "/j?");
    return url;
  }();
  auto other_type = address.headers;
  other_type["Content-Type"] = "image/png";
  const struct {
    const char* what;
    std::string url;
    std::map<std::string, std::string> headers;
    std::string body;
  } cases[] = {
      {"a body of another size", address.url, address.headers, "hell"},
      {"another content type", address.url, other_type, "hello"},
      {"another key", other_key, address.headers, "hello"},
  };
  for (const auto& c : cases) {
    const int status = http("PUT", c.url, c.headers, c.body).status;
    EXPECT_GE(status, 400) << c.what;
    EXPECT_LT(status, 500) << c.what;
  }
  EXPECT_FALSE(store_->stat("k"));
  EXPECT_FALSE(store_->stat("j"));
}

// An address changes only the version of the object stored when it was
// made: used once, or beaten by another upload, it can change nothing, so
// whoever else sees it cannot replace what a record names.
TEST_P(ObjectStoreTest, AnUploadAddressChangesOnlyTheVersionItWasMadeFor) {
  const std::string key = "ws/f.txt";
  const auto first = store_->presign_put(key, 5, "text/plain", "w");
  const auto made_meanwhile = store_->presign_put(key, 5, "text/plain", "w");
  ASSERT_EQ(http("PUT", first.url, first.headers, "hello").status, 200);
  const auto second = store_->presign_put(key, 5, "text/plain", "w");
  ASSERT_EQ(http("PUT", second.url, second.headers, "hallo").status, 200);

  const struct {
    const char* what;
    const PresignedPut& address;
  } refused[] = {
      {"the first address again", first},
      {"an address made before the first upload", made_meanwhile},
      {"the second address again", second},
  };
  for (const auto& c : refused) {
    const int status = http("PUT", c.address.url, c.address.headers, "HELLO").status;
    EXPECT_GE(status, 400) << c.what;
    EXPECT_LT(status, 500) << c.what;
  }
  EXPECT_EQ(http("GET", store_->presign_get(key)).body, "hallo");
}

// Addresses made long enough ago are refused by the engine itself. Made
// with the clock ten minutes back (within what an engine takes as the
// signer's clock), so nothing waits for them to lapse.
TEST_P(ObjectStoreTest, AddressesLapseAfterTheirLifetime) {
  ASSERT_EQ(put("old/a", "hello"), 200);
  store_->set_address_lifetimes({.put_secs = 60, .get_secs = 60});
  base::FakeClock ten_minutes_ago(base::SystemClock().now_unix_ms() - 10 * 60 * 1000);
  base::set_clock(&ten_minutes_ago);
  const auto lapsed_put = store_->presign_put("old/a", 5, "text/plain");
  const std::string lapsed_get = store_->presign_get("old/a");
  base::set_clock(nullptr);
  EXPECT_EQ(http("PUT", lapsed_put.url, lapsed_put.headers, "HELLO").status, 403);
  EXPECT_EQ(http("GET", lapsed_get).status, 403);
  EXPECT_FALSE(store_->key_of_url("GET", lapsed_get));

  // Fresh ones of the same lifetimes still work.
  EXPECT_EQ(put("old/a", "HELLO"), 200);
  EXPECT_EQ(http("GET", store_->presign_get("old/a")).body, "HELLO");
}

// Text with its first `from` replaced; the test fails when there is none.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from << " in " << text;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST_P(ObjectStoreTest, KnowsItsOwnPutAddresses) {
  const auto with_terms = store_->presign_put("up/a.txt", 5, "text/plain", "writer-1");
  const auto bare = store_->presign_put("up/b.txt", std::nullopt, std::nullopt);
  EXPECT_EQ(store_->key_of_url("PUT", with_terms.url), "up/a.txt");
  EXPECT_EQ(store_->key_of_url("PUT", bare.url), "up/b.txt");

  const struct {
    const char* what;
    std::string method;
    std::string url;
  } refused[] = {
      {"a PUT's address for a GET", "GET", with_terms.url},
      {"another size", "PUT", replaced(with_terms.url, "=5&", "=6&")},
      {"another writer", "PUT", replaced(with_terms.url, "writer-1", "writer-2")},
      {"another key", "PUT", replaced(with_terms.url, "a.txt", "c.txt")},
  };
  for (const auto& c : refused) EXPECT_FALSE(store_->key_of_url(c.method, c.url)) << c.what;
}

TEST_P(ObjectStoreTest, KnowsItsOwnGetAddresses) {
  ASSERT_EQ(put("audio/x.wav", "RIFF"), 200);
  const std::string url = store_->presign_get("audio/x.wav");
  EXPECT_EQ(store_->key_of_url("GET", url), "audio/x.wav");

  std::string tampered = url;
  tampered.back() = tampered.back() == '0' ? '1' : '0';
  std::string other_key = url;
  other_key.replace(other_key.find("x.wav"), 5, "y.wav");
  const struct {
    const char* what;
    std::string method;
    std::string url;
  } refused[] = {
      {"a changed signature", "GET", tampered},
      {"another key", "GET", other_key},
      {"another method", "PUT", url},
      {"another host", "GET", "http://192.0.2.1/x.wav?sig=0"},
      {"no query", "GET", url.substr(0, url.find('?'))},
  };
  for (const auto& c : refused) EXPECT_FALSE(store_->key_of_url(c.method, c.url)) << c.what;
}

TEST_P(ObjectStoreTest, ListsRemovesAndDeletesByPrefix) {
  for (const char* key : {"p/2", "p/1", "p/sub/3", "q/1", "p"}) ASSERT_EQ(put(key, key), 200) << key;

  // A listing names keys and sizes, which is all its callers take from it.
  auto listed = store_->list("p/");
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].key, "p/1");
  EXPECT_EQ(listed[1].key, "p/2");
  EXPECT_EQ(listed[2].key, "p/sub/3");
  EXPECT_EQ(listed[0].size, 3u);
  EXPECT_EQ(listed[2].size, 7u);

  EXPECT_TRUE(store_->remove("p/1"));
  EXPECT_FALSE(store_->remove("p/1"));
  EXPECT_FALSE(store_->stat("p/1"));
  EXPECT_EQ(store_->delete_prefix("p/"), 2u);
  EXPECT_TRUE(store_->list("p/").empty());
  EXPECT_TRUE(store_->stat("q/1"));
  EXPECT_TRUE(store_->stat("p"));
}

TEST_P(ObjectStoreTest, AMissingObjectIsNowhere) {
  EXPECT_FALSE(store_->stat("none"));
  EXPECT_FALSE(store_->local_file("none"));
  EXPECT_FALSE(store_->remove("none"));
  EXPECT_EQ(store_->delete_prefix("none/"), 0u);
  EXPECT_EQ(http("GET", store_->presign_get("none")).status, 404);
}

// More than one page of a listing and one batch of a deletion.
TEST_P(ObjectStoreTest, DeletesAPrefixOfMoreThanOneBatch) {
  constexpr int kObjects = 1003;
  // Uploaded four at a time: one by one, the folder engine's synced writes
  // alone took seconds.
  std::atomic<int> next{0}, failed{0};
  std::vector<std::thread> uploaders;
  for (int t = 0; t < 4; ++t)
    uploaders.emplace_back([&] {
      for (int i; (i = next++) < kObjects;)
        if (put(fmt::format("many/{:04}", i), "x") != 200) ++failed;
    });
  for (auto& t : uploaders) t.join();
  ASSERT_EQ(failed, 0);
  ASSERT_EQ(put("many", "x"), 200);
  auto listed = store_->list("many/");
  ASSERT_EQ(listed.size(), static_cast<std::size_t>(kObjects));
  EXPECT_EQ(listed.front().key, "many/0000");
  EXPECT_EQ(listed.back().key, "many/1002");
  EXPECT_EQ(store_->delete_prefix("many/"), static_cast<std::size_t>(kObjects));
  EXPECT_TRUE(store_->list("many/").empty());
  EXPECT_TRUE(store_->stat("many"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ObjectStoreTest, ::testing::Values("folder", "s3"),
                         [](const auto& info) { return info.param; });

}  // namespace
