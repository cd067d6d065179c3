/*
 * Keeps objects in one bucket of an S3 engine, over HTTP requests that it signs itself. The
 * bookkeeping calls and the downloads go through send, which signs, retries once and throws when
 * no answer comes; what a status means is left to its caller. Addresses are signed here without
 * the engine, except that an upload's first needs a stat for its condition, and key_of_url checks
 * one by computing its signature again. Calls share a pool of idle clients behind a mutex, a
 * health record, and a directory of downloaded copies that open must prepare first.
 */
#include "objects/s3_store.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <fstream>

#include <httplib.h>

#include "base/clock.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/split.h"
#include "objects/s3_xml.h"

namespace localbackend {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDeleteBatch = 1000;  // the most one DeleteObjects call takes
constexpr std::string_view kWriterHeader = "x-amz-meta-writer";
constexpr std::size_t kIdleClients = 16;
// Before the name of each header a presigned address signs besides the host:
// the query parameter that carries the header's value too. The engine
// ignores it; the address alone then says all its signature covers, so the
// store can check an address it made without the headers sent with it.
constexpr std::string_view kSignedValuePrefix = "signed-";

// An empty key has to be refused: object_path turns it into the bucket's own path, so a HEAD for
// it would describe the bucket as if it were an object.
bool is_s3_key(std::string_view key) {
  return !key.empty() && key.size() <= 1024 && key.find('\0') == std::string_view::npos;
}

// Encodes the 16 raw bytes of the digest, not their hex form, as the Content-MD5 header wants
// them.
std::string md5_base64(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr);
  return base::base64_encode(std::string_view(reinterpret_cast<char*>(digest), len));
}

// The first parameter of that name wins, compared after decoding. In "a=1&b", b gives an empty
// string and c gives nullopt, so callers can tell a parameter without a value from a missing one.
std::optional<std::string> query_param(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    auto eq = pair.find('=');
    if (base::percent_decode(pair.substr(0, eq)) == name)
      return eq == std::string_view::npos ? std::string() : base::percent_decode(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

// Keeps the order and any repeated names, unlike query_param, so that a signature computed from
// the result covers every pair in the address.
sigv4::Pairs query_pairs(std::string_view query) {
  sigv4::Pairs out;
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    auto eq = pair.find('=');
    out.emplace_back(base::percent_decode(pair.substr(0, eq)),
                     eq == std::string_view::npos ? std::string()
                                                  : base::percent_decode(pair.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

// `name` must be in lower case, as send stores the reply's header names that way. A missing header
// reads as an empty string.
std::string header(const S3Store::Reply& reply, std::string_view name) {
  auto it = reply.headers.find(std::string(name));
  return it == reply.headers.end() ? std::string() : it->second;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// An engine's error code as a log may show it.
std::string printable_code(std::string_view code) {
  // The code comes from the reply's body, so only letters and digits of its first 64 characters
  // are kept: a line break in it cannot start a new log line.
  std::string out;
  for (char c : code.substr(0, 64))
    if (std::isalnum(static_cast<unsigned char>(c))) out.push_back(c);
  return out;
}

// What a failed call says in the log and in the exception: the engine's own
// error code, never the request's signature.
std::string failure(std::string_view what, const S3Store::Reply& reply) {
  std::string code = s3xml::error_code(reply.body);
  return fmt::format("{}: the S3 engine answered {}{}", what, reply.status,
                     code.empty() ? "" : " " + printable_code(code));
}

// How long a call waits for its connection.
constexpr int kConnectSecs = 5;

// Why a call got no answer, in words: the library's own names for its
// failures ("Connection") read as a line cut short.
std::string unanswered(httplib::Error error) {
  using httplib::Error;
  if (error == Error::Connection) return "could not connect (refused, or no route to it)";
  if (error == Error::ConnectionTimeout) return fmt::format("no connection within {} s", kConnectSecs);
  if (error == Error::Read) return "the connection closed before the reply was complete";
  if (error == Error::Write) return "the connection closed while the request was sent";
  if (error == Error::SSLServerVerification) return "its TLS certificate is not trusted";
  if (error == Error::SSLConnection) return "the TLS handshake failed";
  return "no answer (" + httplib::to_string(error) + ")";
}

}  // namespace

S3Store::S3Store(S3Settings settings, fs::path download_dir)
    : settings_(std::move(settings)), health_(settings_.endpoint), download_dir_(std::move(download_dir)) {
  const auto scheme_end = settings_.endpoint.find("://");
  host_ = scheme_end == std::string::npos ? settings_.endpoint
                                          : settings_.endpoint.substr(scheme_end + 3);
}

// Destroying the idle clients needs httplib::Client to be a complete type, which it is here.
S3Store::~S3Store() = default;

base::Result<std::unique_ptr<S3Store>> S3Store::open(S3Settings settings, fs::path download_dir) {
  std::unique_ptr<S3Store> store(new S3Store(std::move(settings), std::move(download_dir)));
  // Copies a run left behind are of no use to this one.
  base::remove_quietly(store->download_dir_, true);
  // The directory is emptied at each open, so two running stores must not share one and nothing
  // else should keep files there.
  std::error_code ec;
  fs::create_directories(store->download_dir_, ec);
  if (ec) return base::Error::from_errno("cannot make " + store->download_dir_.string(), ec.value());
  const std::string& endpoint = store->settings_.endpoint;
  try {
    // The empty key addresses the bucket itself; the same goes for the PUT and the listing below.
    auto head = store->send({"HEAD", "", {}, {}, {}});
    if (head.status == 404) {
      auto made = store->send({"PUT", "", {}, {}, {}});
      // A 409 says that the bucket exists after all, for instance because another process made it
      // since the HEAD. Whether these keys may use it is settled by the listing.
      if (made.status != 200 && made.status != 409)
        return base::make_error("the S3 engine at TESSARVOLDE_S3_ENDPOINT ({}) would not make the bucket {}: {}",
                                endpoint, store->settings_.bucket, failure("create", made));
    } else if (head.status == 403) {
      return base::make_error(
          "the S3 engine at TESSARVOLDE_S3_ENDPOINT ({}) refused the key in TESSARVOLDE_S3_KEY_FILE "
          "for the bucket {}",
          endpoint, store->settings_.bucket);
    } else if (head.status != 200) {
      return base::make_error("the S3 engine at TESSARVOLDE_S3_ENDPOINT ({}) answered {} for the bucket {}",
                              endpoint, head.status, store->settings_.bucket);
    }
    // A listing proves the keys, which a bucket's HEAD on some engines does not.
    auto listed = store->send({"GET", "", {{"list-type", "2"}, {"max-keys", "1"}}, {}, {}});
    if (listed.status == 403)
      return base::make_error(
          "the S3 engine at TESSARVOLDE_S3_ENDPOINT ({}) refused the key in TESSARVOLDE_S3_KEY_FILE",
          endpoint);
    if (listed.status != 200)
      return base::make_error("the S3 engine at TESSARVOLDE_S3_ENDPOINT ({}) would not list the bucket {}: {}",
                              endpoint, store->settings_.bucket, failure("list", listed));
  } catch (const ObjectStoreUnavailable& e) {
    return base::make_error("the S3 engine at TESSARVOLDE_S3_ENDPOINT ({}) does not answer: {}",
                            endpoint, e.what());
  }
  return store;
}

// The one place where a path is spelled, used for signing, sending and checking alike. With the
// bucket "media", the key "a b.wav" gives "/media/a%20b.wav" and an empty key gives "/media".
std::string S3Store::object_path(std::string_view key) const {
  std::string path = "/" + settings_.bucket;
  if (!key.empty()) path += sigv4::encode_path("/" + std::string(key));
  return path;
}

// The scope names the day of signing, the first eight characters of the timestamp, so it must be
// made from the same moment as the date that is signed with it.
sigv4::Scope S3Store::scope_at(std::int64_t unix_secs) const {
  return {sigv4::amz_date(unix_secs).substr(0, 8), settings_.region, "s3"};
}

// Hands the client over to one caller, so the lock is not held during a request. The flag tells
// send that the connection was used before and may have gone stale. The client returned last is
// taken first, as it has been idle the shortest time.
std::pair<std::unique_ptr<httplib::Client>, bool> S3Store::take_client() const {
  std::lock_guard lock(clients_mu_);
  if (idle_clients_.empty()) return {new_client(), false};
  auto client = std::move(idle_clients_.back());
  idle_clients_.pop_back();
  return {std::move(client), true};
}

std::unique_ptr<httplib::Client> S3Store::new_client() const {
  auto client = std::make_unique<httplib::Client>(settings_.endpoint);
  client->set_url_encode(false);  // paths are sent encoded as they were signed
  client->set_keep_alive(true);
  client->set_connection_timeout(kConnectSecs, 0);
  // These limits apply to each wait on the socket, not to the whole transfer, so a large object
  // may take longer than a minute.
  client->set_read_timeout(60, 0);
  client->set_write_timeout(60, 0);
  return client;
}

// A client beyond the sixteenth idle one is destroyed, which closes its connection.
void S3Store::give_back(std::unique_ptr<httplib::Client> client) const {
  std::lock_guard lock(clients_mu_);
  if (idle_clients_.size() < kIdleClients) idle_clients_.push_back(std::move(client));
}

// Returns the reply whatever its status, and throws only when no complete answer came or the file
// could not be written. With `into`, the body of a 200 goes to that file and any other body is
// dropped, so a failed download is reported by its status alone.
S3Store::Reply S3Store::send(const Call& call, const fs::path* into) const {
  // The clock is read once, so the date header and the day in the scope agree even when midnight
  // falls in between.
  const std::int64_t now = base::clock().now_unix_secs();
  const std::string date = sigv4::amz_date(now);
  sigv4::Request request{call.method, object_path(call.key), call.query, call.headers,
                         call.body.empty() ? base::sha256_hex("") : base::sha256_hex(call.body)};
  // These join the headers before the signature is computed, so it covers them. Authorization
  // carries that signature and can only be added afterwards.
  request.headers.emplace_back("Host", host_);
  request.headers.emplace_back("x-amz-date", date);
  request.headers.emplace_back("x-amz-content-sha256", request.payload_hash);
  const std::string authorization =
      sigv4::authorization(request, settings_.credentials, scope_at(now), date);

  httplib::Request req;
  req.method = call.method;
  req.path = request.path;
  if (!call.query.empty()) {
    std::string query;
    // Sends the same pairs that were signed, for example "?list-type=2&max-keys=1"; a parameter
    // added only here would make the engine refuse the signature.
    for (const auto& [name, value] : call.query)
      query += (query.empty() ? "?" : "&") + base::percent_encode(name) + "=" + base::percent_encode(value);
    req.path += query;
  }
  for (const auto& [name, value] : request.headers) req.headers.emplace(name, value);
  req.headers.emplace("Authorization", authorization);
  req.body = call.body;

  std::unique_ptr<std::ofstream> out;
  bool write_failed = false;
  if (into) {
    req.response_handler = [&](const httplib::Response& res) {
      // The file is opened by the status, not by the first bytes: an empty object still gets its
      // empty file, and a 404 leaves none.
      if (res.status == 200) out = std::make_unique<std::ofstream>(*into, std::ios::binary);
      return true;
    };
    req.content_receiver = [&](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
      if (!out) return true;
      out->write(data, static_cast<std::streamsize>(size));
      write_failed = !*out;
      // Returning false stops the transfer, so a file that cannot be written ends as a failed
      // call.
      return !write_failed;
    };
  }

  // A kept connection the engine closed while idle fails at once; every
  // call here may be sent again, so it is, once, on a new connection.
  auto [client, reused] = take_client();
  httplib::Response res;
  httplib::Error error = httplib::Error::Success;
  bool sent = client->send(req, res, error) && error == httplib::Error::Success;
  if (!sent && reused) {
    client = new_client();
    // The second try must not append to what the first one wrote. Its own 200 opens the file
    // again, which truncates it.
    if (out) out.reset();
    res = httplib::Response();
    sent = client->send(req, res, error) && error == httplib::Error::Success;
  }
  if (!sent) {
    const std::string why = fmt::format("{} {}: {}", call.method, settings_.endpoint, unanswered(error));
    // The client is not given back on this path, so a broken connection never returns to the pool.
    health_.failed(why);
    throw ObjectStoreUnavailable(why);
  }
  // A 5xx marks the engine as failing but is still returned, as it is a complete answer and the
  // connection can be kept.
  if (res.status >= 500)
    health_.failed(fmt::format("{} {}: it answered {}", call.method, settings_.endpoint, res.status));
  else
    health_.answered();
  give_back(std::move(client));
  Reply reply;
  reply.status = res.status;
  reply.body = std::move(res.body);
  for (const auto& [name, value] : res.headers) reply.headers.emplace(lower(name), value);
  if (out) {
    // Closing flushes the last buffered bytes, so a full disk may show only here, after the
    // transfer itself went well.
    out->close();
    if (write_failed || out->fail()) throw ObjectStoreUnavailable("cannot write " + into->string());
  }
  return reply;
}

std::string S3Store::presign(std::string_view method, std::string_view key,
                             sigv4::Pairs headers) const {
  // Any method other than PUT gets the lifetime of a download.
  const std::int64_t lifetime = method == "PUT" ? lifetimes_.put_secs : lifetimes_.get_secs;
  const std::int64_t now = base::clock().now_unix_secs();
  // A signed Content-Type of audio/wav also travels as "signed-content-type=audio/wav". Host is
  // appended only after this loop, because key_of_url knows its value without being told.
  sigv4::Pairs values;
  for (const auto& [name, value] : headers)
    values.emplace_back(std::string(kSignedValuePrefix) + lower(name), value);
  headers.emplace_back("Host", host_);
  // The body is not known yet, so the signature covers the method, path, query and headers but not
  // the bytes to be uploaded.
  sigv4::Request request{std::string(method), object_path(key), std::move(values), std::move(headers),
                         std::string(sigv4::kUnsignedPayload)};
  // Adds the X-Amz parameters and the signature to request.query, so the address can be put
  // together only after this call.
  sigv4::presign(request, settings_.credentials, scope_at(now), sigv4::amz_date(now),
                 lifetime);
  std::string url = settings_.endpoint + request.path;
  char sep = '?';
  for (const auto& [name, value] : request.query) {
    url += sep + base::percent_encode(name) + "=" + base::percent_encode(value);
    sep = '&';
  }
  return url;
}

PresignedPut S3Store::presign_put(std::string_view key, std::optional<std::uint64_t> size,
                                  std::optional<std::string> content_type, std::string writer) {
  PresignedPut out;
  sigv4::Pairs signed_headers;
  // Signed but not listed in out.headers, as HTTP clients set the length themselves. With a size
  // of 1000, a PUT of 1001 bytes no longer matches the signature.
  if (size) signed_headers.emplace_back("Content-Length", std::to_string(*size));
  if (content_type) {
    signed_headers.emplace_back("Content-Type", *content_type);
    out.headers["Content-Type"] = *content_type;
  }
  if (!writer.empty()) {
    signed_headers.emplace_back(std::string(kWriterHeader), writer);
    out.headers[std::string(kWriterHeader)] = writer;
  }
  // The condition the engine checks before it stores the body: the version
  // stored now, or nothing at all.
  if (auto stored = stat(key); stored && !stored->version.empty()) {
    signed_headers.emplace_back("If-Match", stored->version);
    out.headers["If-Match"] = stored->version;
  } else {
    // Also the branch for a stored object whose entity tag is missing: the address then stores
    // nothing as long as that object exists.
    signed_headers.emplace_back("If-None-Match", "*");
    out.headers["If-None-Match"] = "*";
  }
  out.url = presign("PUT", key, std::move(signed_headers));
  return out;
}

// Asks the engine nothing, so the address may name a key that holds no object.
std::string S3Store::presign_get(std::string_view key) { return presign("GET", key, {}); }

// Checks an address without calling the engine: first its path, then its expiry, its scope and its
// signature. Each failure gives the same nullopt, with no reason.
std::optional<std::string> S3Store::key_of_url(std::string_view method,
                                               std::string_view url) const {
  const std::string base = settings_.endpoint + "/" + settings_.bucket + "/";
  if (!url.starts_with(base)) return std::nullopt;
  const auto q = url.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  const std::string_view path = url.substr(settings_.endpoint.size(), q - settings_.endpoint.size());
  // The offset skips both slashes around the bucket: for "media" it is 7, which leaves "a.wav" of
  // "/media/a.wav".
  const std::string key = base::percent_decode(path.substr(settings_.bucket.size() + 2));
  // One spelling per key, so that the path signed is the path checked.
  if (!is_s3_key(key) || object_path(key) != path) return std::nullopt;
  const std::string_view query = url.substr(q + 1);
  auto sig = query_param(query, "X-Amz-Signature");
  auto date = query_param(query, "X-Amz-Date");
  auto expires = query_param(query, "X-Amz-Expires");
  auto signed_names = query_param(query, "X-Amz-SignedHeaders");
  if (!sig || !date || !expires || !signed_names) return std::nullopt;
  // The signed headers' values, from the parameters that carry them.
  sigv4::Pairs headers;
  for (std::string_view name : base::split(*signed_names, ';')) {
    if (name == "host") {
      headers.emplace_back("Host", host_);
      continue;
    }
    auto value = query_param(query, std::string(kSignedValuePrefix) + std::string(name));
    // A signed header whose value the address does not carry cannot be rebuilt, so the signature
    // could not be checked.
    if (!value) return std::nullopt;
    headers.emplace_back(std::string(name), std::move(*value));
  }
  auto lifetime = base::parse_int(*expires);
  // The length is tested before the cutting, as substr throws when it starts past the end. The
  // pieces skip the T at index 8 and are joined into the dashed form that parse_utc is given.
  auto signed_at = date->size() == 16
                       ? base::parse_utc(fmt::format("{}-{}-{}T{}:{}:{}Z", date->substr(0, 4),
                                                     date->substr(4, 2), date->substr(6, 2),
                                                     date->substr(9, 2), date->substr(11, 2),
                                                     date->substr(13, 2)))
                       : std::nullopt;
  // An address signed at second 1000 for 900 seconds is still good at 1900 and refused from 1901
  // on.
  if (!lifetime || !signed_at || *signed_at + *lifetime < base::clock().now_unix_secs())
    return std::nullopt;
  sigv4::Pairs params = query_pairs(query);
  // A signature cannot cover itself, so it alone is left out. All other parameters stay in, so one
  // that was added or changed alters the result.
  std::erase_if(params, [](const auto& p) { return p.first == "X-Amz-Signature"; });
  // The method is part of what is signed, so an address made for GET fails the comparison when
  // asked about as PUT.
  sigv4::Request request{std::string(method), std::string(path), params, std::move(headers),
                         std::string(sigv4::kUnsignedPayload)};
  // The credential names the scope; it must be this store's, for the day signed.
  if (query_param(query, "X-Amz-Credential") !=
      settings_.credentials.access_key + "/" + date->substr(0, 8) + "/" + settings_.region +
          "/s3/aws4_request")
    return std::nullopt;
  const std::string expected = sigv4::signature(request, settings_.credentials,
                                                scope_at(*signed_at), *date);
  // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
  // sides. Its running time does not depend on where they differ.
  if (expected.size() != sig->size() ||
      CRYPTO_memcmp(expected.data(), sig->data(), expected.size()) != 0)
    return std::nullopt;
  return key;
}

std::optional<StoredObject> S3Store::stat(std::string_view key) const {
  if (!is_s3_key(key)) return std::nullopt;
  auto reply = send({"HEAD", std::string(key), {}, {}, {}});
  if (reply.status == 404) return std::nullopt;
  // Only a 404 means that the object is missing. A 403 throws like any other failure, so refused
  // keys are not mistaken for an empty store.
  if (reply.status != 200) throw ObjectStoreUnavailable(failure("stat", reply));
  // A reply to HEAD has no body; its Content-Length gives the size of the stored object.
  auto size = base::parse_uint(header(reply, "content-length"));
  if (!size) throw ObjectStoreUnavailable("stat: the S3 engine gave no size");
  // The entity tag without its quotes: the form a Ceph gateway compares an
  // If-Match with (it stores the tag bare).
  std::string etag = header(reply, "etag");
  if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"') etag = etag.substr(1, etag.size() - 2);
  return StoredObject{std::string(key), *size, header(reply, "content-type"),
                      header(reply, kWriterHeader), std::move(etag)};
}

// Collects every page before returning. A failure on a later page throws, so a caller never takes
// part of a listing for the whole.
std::vector<ListedObject> S3Store::list(std::string_view prefix) const {
  std::vector<ListedObject> out;
  std::string token;
  do {
    // encoding-type asks for percent-encoded keys, since a key may hold characters that XML cannot
    // carry.
    Call call{"GET", "", {{"list-type", "2"}, {"encoding-type", "url"}, {"prefix", std::string(prefix)}}, {}, {}};
    if (!token.empty()) call.query.emplace_back("continuation-token", token);
    auto reply = send(call);
    if (reply.status != 200) throw ObjectStoreUnavailable(failure("list", reply));
    auto page = s3xml::parse_list_page(reply.body);
    if (!page) throw ObjectStoreUnavailable("list: the S3 engine's reply does not parse");
    // The prefix is checked again here because delete_prefix removes whatever this returns.
    for (auto& object : page->objects)
      if (object.key.starts_with(prefix)) out.push_back(std::move(object));
    // Being handed the token that was just sent would repeat this loop forever. On the first page
    // the token is still empty, so the test cannot match.
    if (!page->next_token.empty() && page->next_token == token)
      throw ObjectStoreUnavailable("list: the S3 engine gave the same page again");
    token = std::move(page->next_token);
  } while (!token.empty());
  std::ranges::sort(out, {}, &ListedObject::key);
  return out;
}

bool S3Store::remove(std::string_view key) {
  // S3 answers a DELETE with 204 whether or not the key existed, so only a stat beforehand can
  // tell. A 404 from the DELETE means the object went in between, and the result is false.
  if (!stat(key)) return false;
  auto reply = send({"DELETE", std::string(key), {}, {}, {}});
  if (reply.status != 204 && reply.status != 200 && reply.status != 404)
    throw ObjectStoreUnavailable(failure("remove", reply));
  base::remove_quietly(download_file(key));
  return reply.status != 404;
}

// An empty prefix matches every key and so empties the bucket.
std::size_t S3Store::delete_prefix(std::string_view prefix) {
  std::vector<std::string> keys;
  for (auto& object : list(prefix)) keys.push_back(std::move(object.key));
  std::size_t removed = 0;
  // 2500 keys go in three calls, of 1000, 1000 and 500.
  for (std::size_t begin = 0; begin < keys.size(); begin += kDeleteBatch) {
    const std::vector<std::string> batch(
        keys.begin() + static_cast<std::ptrdiff_t>(begin),
        keys.begin() + static_cast<std::ptrdiff_t>(std::min(keys.size(), begin + kDeleteBatch)));
    const std::string body = s3xml::delete_request(batch);
    auto reply = send({"POST", "", {{"delete", ""}}, {{"Content-MD5", md5_base64(body)}, {"Content-Type", "application/xml"}}, body});
    if (reply.status != 200) throw ObjectStoreUnavailable(failure("delete", reply));
    auto result = s3xml::parse_delete_result(reply.body);
    if (!result) throw ObjectStoreUnavailable("delete: the S3 engine's reply does not parse");
    removed += result->deleted;
    // Copies of refused keys go too, which costs nothing, as local_file downloads afresh each
    // time.
    for (const auto& key : batch) base::remove_quietly(download_file(key));
    // A 200 can still report keys that were not deleted. What earlier batches and this one removed
    // stays removed, and calling again lists only what is left.
    if (!result->first_error.empty())
      throw ObjectStoreUnavailable("delete: the S3 engine refused a key: " +
                                   printable_code(result->first_error));
  }
  return removed;
}

// The hash gives a flat name of fixed length, so slashes or ".." in a key cannot lead out of the
// directory and a key of 1024 bytes still fits a file name.
fs::path S3Store::download_file(std::string_view key) const {
  return download_dir_ / base::sha256_hex(key);
}

// Downloads the object at every call, so the file matches what the engine holds now. Unlike stat,
// it returns nullopt for an engine failure as well as for a missing object, and only the failure
// is logged.
std::optional<fs::path> S3Store::local_file(std::string_view key) const {
  if (!is_s3_key(key)) return std::nullopt;
  const fs::path file = download_file(key);
  // A name of its own for each call keeps two downloads of one key from writing into the same
  // file.
  const fs::path partial = file.string() + "." + base::uuid_v4() + ".part";
  try {
    auto reply = send({"GET", std::string(key), {}, {}, {}}, &partial);
    if (reply.status != 200) {
      base::remove_quietly(partial);
      if (reply.status != 404) base::diag("local-backend", "{}", failure("download", reply));
      return std::nullopt;
    }
  } catch (const ObjectStoreUnavailable& e) {
    base::remove_quietly(partial);
    base::diag("local-backend", "download of an object failed: {}", e.what());
    return std::nullopt;
  }
  std::error_code ec;
  // The partial file lies in the same directory, so the rename replaces an older copy in one step
  // and the final name never shows a half-written file.
  fs::rename(partial, file, ec);
  if (ec) {
    base::remove_quietly(partial);
    return std::nullopt;
  }
  return file;
}

}  // namespace localbackend
