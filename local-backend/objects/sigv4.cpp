/*
 * Turns a request into the canonical text of AWS Signature Version 4 and signs it with
 * HMAC-SHA256. canonical_request() feeds string_to_sign(), and signature() signs that with the key
 * signing_key() derives; authorization() wraps the result as a header value and presign() as query
 * parameters. canonical_headers() and canonical_query() bring names, order and blanks to one form,
 * since both sides must arrive at the same bytes. No state is kept, so the caller must pass a
 * scope whose date matches the timestamp.
 */
#include "objects/sigv4.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>

#include <fmt/format.h>

#include "base/clock.h"
#include "base/encoding.h"

namespace localbackend::sigv4 {
namespace {

// Returns the 32 raw bytes, not hex. They may include zero bytes, so the result has to be handled
// by its size, as it is when one result becomes the next key.
std::string hmac(std::string_view key, std::string_view data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &len);
  return std::string(reinterpret_cast<char*>(mac), len);
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes an unsigned char because tolower() is undefined for negative values.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Leading and trailing blanks dropped, inner runs of blanks made one space.
std::string trimmed_value(std::string_view value) {
  std::string out;
  bool blank = false;
  for (char c : value) {
    if (c == ' ' || c == '\t') {
      // A blank is only remembered, and only once some text has been written. Leading blanks thus
      // vanish, and a trailing one is never followed by the character that would write it: "  a \t
      // b " gives "a b".
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

// Lower-case names in order, the values of a repeated name joined by commas.
std::vector<std::pair<std::string, std::string>> canonical_headers(const Pairs& headers) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, value] : headers) out.emplace_back(lower(name), trimmed_value(value));
  // The sort must be stable so that the values of a repeated name are joined in the order given:
  // "X: 1" and "x: 2" become "x" with "1,2".
  std::ranges::stable_sort(out, {}, &std::pair<std::string, std::string>::first);
  std::vector<std::pair<std::string, std::string>> joined;
  for (auto& [name, value] : out) {
    if (!joined.empty() && joined.back().first == name) {
      joined.back().second += "," + value;
    } else {
      joined.emplace_back(std::move(name), std::move(value));
    }
  }
  return joined;
}

std::string credential_scope(const Scope& scope) {
  return fmt::format("{}/{}/{}/aws4_request", scope.date, scope.region, scope.service);
}

}  // namespace

std::string amz_date(std::int64_t unix_secs) {
  // "2015-08-30T12:36:00Z" without its separators.
  std::string out;
  // The first 19 characters end just before the "Z", which is put back at the end.
  for (char c : base::format_utc(unix_secs).substr(0, 19))
    if (c != '-' && c != ':') out.push_back(c);
  return out + "Z";
}

std::string encode_path(std::string_view path) { return base::percent_encode(path, "/"); }

// Sorts after encoding, because the order is defined on the encoded text; equal names are then
// ordered by value. A name with an empty value keeps its "=".
std::string canonical_query(const Pairs& query) {
  std::vector<std::pair<std::string, std::string>> encoded;
  for (const auto& [name, value] : query)
    encoded.emplace_back(base::percent_encode(name), base::percent_encode(value));
  std::ranges::sort(encoded);
  std::string out;
  for (const auto& [name, value] : encoded) {
    if (!out.empty()) out += '&';
    out += name + "=" + value;
  }
  return out;
}

// Built from the same canonical_headers() as the canonical request, so names and order agree in
// both places.
std::string signed_header_names(const Pairs& headers) {
  std::string out;
  for (const auto& [name, value] : canonical_headers(headers)) {
    if (!out.empty()) out += ';';
    out += name;
  }
  return out;
}

std::string canonical_request(const Request& request) {
  std::string headers;
  for (const auto& [name, value] : canonical_headers(request.headers))
    headers += name + ":" + value + "\n";
  // Each header line already ends in a newline, so the one in the format leaves the blank line
  // that the standard wants before the signed names.
  return fmt::format("{}\n{}\n{}\n{}\n{}\n{}", request.method,
                     request.path.empty() ? "/" : request.path, canonical_query(request.query),
                     headers, signed_header_names(request.headers), request.payload_hash);
}

std::string string_to_sign(std::string_view amz_date, const Scope& scope,
                           std::string_view canonical_request) {
  return fmt::format("{}\n{}\n{}\n{}", kAlgorithm, amz_date, credential_scope(scope),
                     base::sha256_hex(canonical_request));
}

// Each HMAC result is the key of the next step, which ties the final key to one day, region and
// service.
std::string signing_key(std::string_view secret_key, const Scope& scope) {
  std::string key = hmac("AWS4" + std::string(secret_key), scope.date);
  key = hmac(key, scope.region);
  key = hmac(key, scope.service);
  return hmac(key, "aws4_request");
}

std::string signature(const Request& request, const Credentials& credentials, const Scope& scope,
                      std::string_view amz_date) {
  return base::to_hex(hmac(signing_key(credentials.secret_key, scope),
                           string_to_sign(amz_date, scope, canonical_request(request))));
}

std::string authorization(const Request& request, const Credentials& credentials,
                          const Scope& scope, std::string_view amz_date) {
  return fmt::format("{} Credential={}/{}, SignedHeaders={}, Signature={}", kAlgorithm,
                     credentials.access_key, credential_scope(scope),
                     signed_header_names(request.headers),
                     signature(request, credentials, scope, amz_date));
}

// The first five parameters must be in the query before signing because the signature covers them.
// The signature itself is added afterwards, as it cannot cover itself. Headers to be signed must
// already be in the request.
void presign(Request& request, const Credentials& credentials, const Scope& scope,
             std::string_view amz_date, std::int64_t expires_secs) {
  request.query.emplace_back("X-Amz-Algorithm", std::string(kAlgorithm));
  request.query.emplace_back("X-Amz-Credential",
                             credentials.access_key + "/" + credential_scope(scope));
  request.query.emplace_back("X-Amz-Date", std::string(amz_date));
  request.query.emplace_back("X-Amz-Expires", std::to_string(expires_secs));
  request.query.emplace_back("X-Amz-SignedHeaders", signed_header_names(request.headers));
  const std::string sig = signature(request, credentials, scope, amz_date);
  request.query.emplace_back("X-Amz-Signature", sig);
}

}  // namespace localbackend::sigv4
