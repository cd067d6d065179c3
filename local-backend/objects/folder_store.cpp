/*
 * Keeps objects on disk as a data file plus a JSON record and hands out HMAC-signed URLs for them.
 * For an upload, presign_put fixes the terms in a URL, verify rebuilds them from the request, the
 * caller fills the path from new_data_file, and commit points the record at that file. Lookups,
 * listings and removals find data files through the record. One mutex guards the records and the
 * used nonces; signing and verifying take no lock.
 */
#include "objects/folder_store.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>

#include "base/clock.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/log.h"

namespace localbackend {
namespace {

namespace fs = std::filesystem;
using Json = base::json::Json;

// The key is the 64-character hex text itself, kept on disk so that URLs signed before a restart
// still verify. A file of another length is replaced, which voids the URLs signed with the old
// text.
std::string make_secret(const fs::path& file) {
  if (auto stored = base::read_file(file); stored && stored->size() == 64) return *stored;
  unsigned char raw[32];
  RAND_bytes(raw, sizeof raw);
  std::string secret = base::to_hex(std::string_view(reinterpret_cast<char*>(raw), sizeof raw));
  (void)base::atomic_write(file, secret, 0600);
  return secret;
}

std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
  return base::to_hex(std::string_view(reinterpret_cast<char*>(digest), len));
}

// Takes the first pair whose name is followed directly by '=', so "n" does not match "name=x". A
// missing name gives nullopt, while "type=" gives an empty string.
std::optional<std::string> query_value(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=')
      return base::percent_decode(pair.substr(name.size() + 1));
    // On the last pair amp is npos, and amp + 1 would wrap to 0, so the loop would never end.
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

// The sizes are compared first because CRYPTO_memcmp reads the same count of bytes from both; its
// time does not depend on where they differ.
bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Keys come from routes that took them from clients; the store hashes them
// into file names, so only emptiness and NUL matter here.
bool is_key(std::string_view key) {
  return !key.empty() && key.find('\0') == std::string_view::npos;
}

}  // namespace

FolderStore::FolderStore(fs::path dir, std::string base_url)
    : data_dir_(dir / "data"), records_dir_(dir / "records"), base_url_(std::move(base_url)) {
  std::error_code ec;
  fs::create_directories(data_dir_, ec);
  fs::create_directories(records_dir_, ec);
  secret_ = make_secret(dir / "url-secret");
}

// Signs eight newline-separated fields in a fixed order. The method is one of them, so a GET
// signature does not pass for a PUT. The expiry is a separate argument because signed_url works it
// out while terms.expires is still 0.
std::string FolderStore::sign(std::string_view method, const PutTerms& terms,
                              std::int64_t expires) const {
  const std::string message =
      fmt::format("{}\n{}\n{}\n{}\n{}\n{}\n{}\n{}", method, terms.key, expires,
                  terms.size ? std::to_string(*terms.size) : "", terms.content_type.value_or(""),
                  terms.writer, terms.nonce, terms.replaces);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &len);
  return base::to_hex(std::string_view(reinterpret_cast<char*>(mac), len));
}

std::string FolderStore::signed_url(std::string_view method, const PutTerms& terms) const {
  const std::int64_t expires =
      base::clock().now_unix_secs() + (method == "PUT" ? lifetimes_.put_secs : lifetimes_.get_secs);
  std::string url = fmt::format("{}{}{}?expires={}", base_url_, kStoragePath,
                                base::percent_encode(terms.key, "/"), expires);
  // Terms left out here are read back by verify as absent or empty, which gives sign the same
  // message again.
  if (terms.size) url += fmt::format("&size={}", *terms.size);
  if (terms.content_type) url += "&type=" + base::percent_encode(*terms.content_type);
  if (!terms.writer.empty()) url += "&by=" + base::percent_encode(terms.writer);
  if (!terms.nonce.empty()) url += "&n=" + terms.nonce;
  if (!terms.replaces.empty()) url += "&r=" + base::percent_encode(terms.replaces);
  return url + "&sig=" + sign(method, terms, expires);
}

PresignedPut FolderStore::presign_put(std::string_view key, std::optional<std::uint64_t> size,
                                      std::optional<std::string> content_type,
                                      std::string writer) {
  PresignedPut out;
  if (content_type) out.headers["Content-Type"] = *content_type;
  // "-" stands for no stored object; commit compares this term with what is stored when the upload
  // ends.
  PutTerms terms{std::string(key), size, std::move(content_type), std::move(writer), base::uuid_v4(), 0,
                 "-"};
  if (auto stored = stat(key)) terms.replaces = stored->version;
  out.url = signed_url("PUT", terms);
  return out;
}

std::string FolderStore::presign_get(std::string_view key) {
  return signed_url("GET", PutTerms{std::string(key), std::nullopt, std::nullopt, {}, "", 0, ""});
}

// Expects the path already percent-decoded but the query raw, since query_value decodes each value
// itself.
std::optional<PutTerms> FolderStore::verify(std::string_view method, std::string_view path,
                                            std::string_view query) const {
  if (!path.starts_with(kStoragePath)) return std::nullopt;
  PutTerms terms;
  terms.key = std::string(path.substr(kStoragePath.size()));
  if (!is_key(terms.key)) return std::nullopt;
  auto expires_text = query_value(query, "expires");
  auto sig = query_value(query, "sig");
  if (!expires_text || !sig) return std::nullopt;
  auto expires = base::parse_int(*expires_text);
  // An address still holds during the second it expires in.
  if (!expires || *expires < base::clock().now_unix_secs()) return std::nullopt;
  if (auto size = query_value(query, "size")) {
    terms.size = base::parse_uint(*size);
    if (!terms.size) return std::nullopt;
  }
  terms.content_type = query_value(query, "type");
  terms.writer = query_value(query, "by").value_or("");
  terms.nonce = query_value(query, "n").value_or("");
  terms.replaces = query_value(query, "r").value_or("");
  // Kept for commit, which must remember the nonce for as long as the address could pass here.
  terms.expires = *expires;
  if (!same_text(sign(method, terms, *expires), *sig)) return std::nullopt;
  return terms;
}

std::optional<std::string> FolderStore::key_of_url(std::string_view method,
                                                   std::string_view url) const {
  if (!url.starts_with(base_url_)) return std::nullopt;
  url.remove_prefix(base_url_.size());
  const auto q = url.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  auto terms = verify(method, base::percent_decode(url.substr(0, q)), url.substr(q + 1));
  if (!terms) return std::nullopt;
  return terms->key;
}

fs::path FolderStore::record_file(std::string_view key) const {
  return records_dir_ / (sha256_hex(key) + ".json");
}

fs::path FolderStore::new_data_file(std::string_view key) const {
  return data_dir_ / (sha256_hex(key) + "." + base::uuid_v4());
}

// A missing, unparsable or incomplete record counts as no object, and *data is then left
// untouched. Callers hold mu_.
std::optional<StoredObject> FolderStore::read_record(const fs::path& record, fs::path* data) const {
  auto text = base::read_file(record);
  if (!text.ok()) return std::nullopt;
  auto j = base::json::parse(*text);
  if (!j.ok() || !j->is_object()) return std::nullopt;
  try {
    StoredObject out{j->at("key").get<std::string>(), j->at("size").get<std::uint64_t>(),
                     j->at("content_type").get<std::string>(),
                     j->value("writer", std::string()), j->at("data").get<std::string>()};
    if (data) *data = data_dir_ / j->at("data").get<std::string>();
    return out;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

FolderStore::Commit FolderStore::commit(const PutTerms& address, const fs::path& data_file,
                                        std::uint64_t size, std::string_view content_type) {
  std::lock_guard lock(mu_);
  const std::int64_t now = base::clock().now_unix_secs();
  // Drops a nonce only once verify would refuse its address anyway: both treat expires < now as
  // over.
  std::erase_if(used_puts_, [now](const auto& used) { return used.second < now; });
  // Claims the nonce before the other checks; the failure paths below release it, so the address
  // can be tried again.
  if (!used_puts_.try_emplace(address.nonce, address.expires).second) return Commit::AddressUsed;
  const std::string_view key = address.key;
  fs::path old_data;
  auto old = read_record(record_file(key), &old_data);
  const bool had_old = old.has_value();
  // An address made for another version of the object than the one now
  // stored (its own upload's included) replaces nothing.
  if ((had_old ? old->version : std::string("-")) != address.replaces) {
    // Two addresses made while the key was empty both carry "-": once the first has stored its
    // file, the second ends here.
    used_puts_.erase(address.nonce);
    return Commit::ObjectChanged;
  }
  const Json record = {{"key", key},
                       {"size", size},
                       {"content_type", content_type},
                       {"data", data_file.filename().string()},
                       {"writer", address.writer}};
  if (!base::atomic_write(record_file(key), base::json::to_compact(record)).ok()) {
    used_puts_.erase(address.nonce);
    return Commit::Failed;
  }
  // The old data goes only after the record names the new file; the other way round, a failed
  // record write would leave a record without its data.
  if (had_old && old_data != data_file) base::remove_quietly(old_data);
  return Commit::Stored;
}

std::optional<StoredObject> FolderStore::stat(std::string_view key) const {
  std::lock_guard lock(mu_);
  return read_record(record_file(key));
}

// File names are hashes of keys, so a prefix can only be matched by reading each record in the
// store.
std::vector<ListedObject> FolderStore::list(std::string_view prefix) const {
  std::lock_guard lock(mu_);
  std::vector<ListedObject> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(records_dir_, ec)) {
    if (entry.path().extension() != ".json") continue;
    auto object = read_record(entry.path());
    if (object && object->key.starts_with(prefix)) out.push_back({std::move(object->key), object->size});
  }
  // Directory iteration has no set order, so the result is sorted by key.
  std::ranges::sort(out, {}, &ListedObject::key);
  return out;
}

// The caller must hold mu_. The data path is read first, because it is lost once the record is
// gone.
bool FolderStore::remove_locked(std::string_view key) {
  fs::path data;
  if (!read_record(record_file(key), &data)) return false;
  base::remove_quietly(record_file(key));
  base::remove_quietly(data);
  return true;
}

bool FolderStore::remove(std::string_view key) {
  std::lock_guard lock(mu_);
  return remove_locked(key);
}

std::size_t FolderStore::delete_prefix(std::string_view prefix) {
  std::vector<std::string> keys;
  for (const auto& object : list(prefix)) keys.push_back(object.key);
  // Locked only now because list takes the same non-recursive mutex. A key removed in between is
  // not counted, and one added in between stays.
  std::lock_guard lock(mu_);
  std::size_t removed = 0;
  for (const auto& key : keys) removed += remove_locked(key) ? 1 : 0;
  return removed;
}

// The lock ends with the call, so a later commit or removal may delete the file behind the
// returned path.
std::optional<fs::path> FolderStore::local_file(std::string_view key) const {
  std::lock_guard lock(mu_);
  fs::path data;
  if (!read_record(record_file(key), &data)) return std::nullopt;
  return data;
}

}  // namespace localbackend
