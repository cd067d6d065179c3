#pragma once
// AWS Signature Version 4 (HMAC-SHA256), the way S3-compatible engines check
// a request: by an Authorization header, or by the query string of a
// presigned address. Pure functions of their inputs (no clock, no network).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace localbackend::sigv4 {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Credentials {
  std::string access_key;
  std::string secret_key;
};

// The scope a signature is good for.
struct Scope {
  std::string date;  // YYYYMMDD, the day of the request's timestamp
  std::string region;
  std::string service;
};

struct Request {
  std::string method;
  // The path as sent: each segment already URI-encoded, "/" kept.
  std::string path;
  // Names and values as they mean (not encoded); order does not matter.
  Pairs query;
  // Names in any case; only these are signed, so every one must be sent.
  Pairs headers;
  // Hex SHA-256 of the body, or "UNSIGNED-PAYLOAD".
  std::string payload_hash;
};

inline constexpr std::string_view kUnsignedPayload = "UNSIGNED-PAYLOAD";
inline constexpr std::string_view kAlgorithm = "AWS4-HMAC-SHA256";

// "20150830T123600Z" for a Unix time.
std::string amz_date(std::int64_t unix_secs);
// S3's encoding of a path: every byte but the unreserved ones and "/".
std::string encode_path(std::string_view path);

// The steps, exposed for their published test vectors.
std::string canonical_query(const Pairs& query);
std::string signed_header_names(const Pairs& headers);
std::string canonical_request(const Request& request);
std::string string_to_sign(std::string_view amz_date, const Scope& scope,
                           std::string_view canonical_request);
// Raw bytes of the derived key.
std::string signing_key(std::string_view secret_key, const Scope& scope);
std::string signature(const Request& request, const Credentials& credentials, const Scope& scope,
                      std::string_view amz_date);

// The Authorization header's value; `request.headers` must hold the
// x-amz-date header with `amz_date` (and host).
std::string authorization(const Request& request, const Credentials& credentials,
                          const Scope& scope, std::string_view amz_date);

// Adds the presigned address's X-Amz-* parameters, the signature last, to
// `request.query`; its headers are the signed ones.
void presign(Request& request, const Credentials& credentials, const Scope& scope,
             std::string_view amz_date, std::int64_t expires_secs);

}  // namespace localbackend::sigv4
