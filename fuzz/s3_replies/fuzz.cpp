// What an S3 engine answers the backend's store: the status, headers and
// body of each call of a stat, a listing, a removal, a prefix deletion and a
// download, read through the real store from an engine on loopback that
// answers every call with the input; the XML readers on their own; and the
// presigned addresses clients bring back, checked by the store.
//
// The first byte picks the call; the rest is the reply in HTTP's layout
// ("200", header lines, a blank line, the body), or for an address "PUT " or
// "GET " and the address (@GET@ and @PUT@ stand for ones the store signed).
//
// Whatever the engine says, the store gives a value or ObjectStoreUnavailable,
// never anything else; a listing stays inside its prefix, sorted; keys
// escaped for a DeleteObjects request read back unchanged.
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <httplib.h>

#include "base/encoding.h"
#include "fuzz/support/fuzz_support.h"
#include "objects/s3_store.h"
#include "objects/s3_xml.h"

namespace {

namespace fs = std::filesystem;
using localbackend::ObjectStoreUnavailable;
using localbackend::S3Store;

constexpr std::string_view kKey = "fuzz@example.com/ws/clips/a b/params.json";
constexpr std::string_view kPrefix = "fuzz@example.com/ws/";

struct EngineReply {
  int status = 200;
  httplib::Headers headers;
  std::string body;
};

// An engine on loopback answering every call with the current reply, and a
// store opened on it (its opening calls get an empty bucket's answers).
class FakeEngine {
 public:
  FakeEngine() {
    std::error_code ec;
    std::string templ = (fs::temp_directory_path(ec) / "tv-fuzz-s3-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    dir_ = templ;
    set({200, {}, "<ListBucketResult><KeyCount>0</KeyCount></ListBucketResult>"});
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    server_.Put(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    server_.Delete(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    // Replies leave at once, not after the client's delayed acknowledgement,
    // and each on a connection of its own: on a kept one the library notices
    // the next request only at its next 10 ms look.
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_max_count(1);
    const int port = server_.bind_to_any_port("127.0.0.1");
    if (port <= 0) std::abort();
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    localbackend::S3Settings settings{"http://127.0.0.1:" + std::to_string(port), "us-east-1",
                                      "fuzz-bucket", {"fuzzaccess", "fuzzsecret"}};
    auto opened = S3Store::open(settings, dir_ / "downloads");
    if (!opened) std::abort();
    store = std::move(*opened);
  }
  ~FakeEngine() {
    store.reset();
    server_.stop();
    thread_.join();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void set(EngineReply reply) {
    std::lock_guard lock(mu_);
    reply_ = std::move(reply);
  }
  std::unique_ptr<S3Store> store;

 private:
  // The framing stays the library's, so that a reply ends where its body
  // does; a HEAD's length is the input's, being what the store reads of it.
  void answer(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu_);
    res.status = reply_.status;
    for (const auto& [name, value] : reply_.headers) {
      const bool length = iequal(name, "Content-Length");
      if (iequal(name, "Transfer-Encoding") || iequal(name, "Connection") || (length && req.method != "HEAD"))
        continue;
      res.set_header(name.c_str(), value);
    }
    res.body = reply_.body;
  }
  static bool iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  }
  fs::path dir_;
  std::mutex mu_;
  EngineReply reply_;
  httplib::Server server_;
  std::thread thread_;
};

FakeEngine& engine() {
  static FakeEngine e;
  return e;
}

EngineReply engine_reply_of(std::string_view text) {
  EngineReply reply;
  auto next_line = [&text] {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
  };
  reply.status = static_cast<int>(std::clamp<long long>(base::parse_int(next_line()).value_or(200), 100, 599));
  while (!text.empty()) {
    std::string_view line = next_line();
    if (line.empty()) break;
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    reply.headers.emplace(std::string(line.substr(0, colon)), std::string(value));
  }
  reply.body = std::string(text);
  return reply;
}

void read_xml_alone(const std::string& body) {
  namespace x = localbackend::s3xml;
  (void)x::parse_list_page(body);
  (void)x::parse_delete_result(body);
  (void)x::error_code(body);
  (void)x::elements(body, "Key");
  tv::fuzz::require(x::decode_text(x::escape(body)) == body, "escaped text reads back");
}

void address(S3Store& store, std::string text) {
  const std::string method = text.substr(0, 3);
  text = text.size() > 4 ? text.substr(4) : std::string();
  const std::pair<std::string_view, std::string> placeholders[] = {
      {"@GET@", store.presign_get(kKey)},
      {"@PUT@", store.presign_put(kKey, 12, "application/json", "w1").url},
  };
  for (const auto& [name, value] : placeholders)
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
      text.replace(at, name.size(), value);
  if (auto key = store.key_of_url(method, text)) tv::fuzz::require(!key->empty(), "an address names a key");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::fuzz::Input in(data, size);
  FakeEngine& e = engine();
  const int call = static_cast<int>(in.take_u64(1) % 6);
  if (call == 5) {
    // Signing an upload asks the engine what is stored (its conditional
    // header names it), so the last reply set may make it unavailable.
    try {
      address(*e.store, std::string(in.rest()));
    } catch (const ObjectStoreUnavailable&) {
    }
    return 0;
  }
  EngineReply reply = engine_reply_of(in.rest());
  read_xml_alone(reply.body);
  e.set(std::move(reply));
  try {
    switch (call) {
      case 0:
        if (auto object = e.store->stat(kKey)) tv::fuzz::require(object->key == kKey, "stat names its key");
        break;
      case 1: {
        auto listed = e.store->list(kPrefix);
        for (const auto& o : listed) tv::fuzz::require(o.key.starts_with(kPrefix), "a listing stays in its prefix");
        tv::fuzz::require(std::is_sorted(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.key < b.key; }),
                          "a listing is sorted");
        break;
      }
      case 2:
        (void)e.store->delete_prefix(kPrefix);
        break;
      case 3:
        (void)e.store->remove(kKey);
        break;
      default:
        (void)e.store->local_file(kKey);
    }
  } catch (const ObjectStoreUnavailable&) {
  }
  return 0;
}
