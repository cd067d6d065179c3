#pragma once
// The REST runner: one curl child per call, its output turned into an
// ApiResponse and its failures into messages, the online flag kept up to date.
// Both runners block; run them on the blocking pool or a thread of your own.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "base/error.h"
#include "base/json.h"
#include "base/process.h"

namespace tv {

struct ApiResponse {
  // HTTP status after redirects; 0 when curl's status line is not a number.
  std::uint16_t status = 0;
  // Everything before the status line, decoded as UTF-8 (invalid bytes replaced).
  std::string body;
};

inline constexpr std::string_view kOfflineMessage = "Offline — can't reach Tessarvolde.";

// The authorised runner: bearer device token and X-Device-UUID, optional JSON
// body. Feature code goes through api_request_with_refresh instead.
base::Result<ApiResponse> curl_api_request(std::string_view method, std::string_view url,
                                           std::string_view device_token,
                                           std::string_view hardware_uuid,
                                           std::optional<std::string_view> body);

// Bounds on one call: to connect, and in all. Calls the user waits on carry
// them, so that a server that takes the connection and never answers ends
// in an error rather than a screen that waits for good.
struct CurlTimeLimits {
  std::chrono::milliseconds connect;
  std::chrono::milliseconds total;
};
inline constexpr CurlTimeLimits kSignInTimeLimits{std::chrono::seconds(10),
                                                  std::chrono::seconds(30)};

// A plain GET without authorisation headers, following redirects (a page of
// the backend's that the user pasted the address of).
base::Result<ApiResponse> curl_get_page(std::string_view url, CurlTimeLimits limits);

// A JSON POST without authorisation headers (magic link, claim, refresh).
// Without limits it waits as long as curl does.
base::Result<ApiResponse> curl_post_json(std::string_view url, std::string_view body,
                                         std::optional<CurlTimeLimits> limits = std::nullopt);

// curl's options for `limits`: "--connect-timeout" and "--max-time" in
// seconds (fractions allowed).
std::vector<std::string> curl_time_options(const CurlTimeLimits& limits);

// A failed reply's JSON "error" string, else its first 180 characters.
std::string api_error_text(std::string_view body);

// The string member `name` of a JSON object; error "missing `name` in response".
base::Result<std::string> require_str_field(const base::json::Json& value, std::string_view name);

// The string member `name` of a JSON object; nothing when absent or not a string.
std::optional<std::string> optional_str_field(const base::json::Json& value, std::string_view name);

// The tokens of a claim or refresh reply (no e-mail): the two tokens are
// required strings, the two expiry times optional ones.
base::Result<Session> session_tokens_from_reply(const base::json::Json& reply);

// A reply body fit for a diagnostic line: its first 200 characters, with the
// value of every token-like member ("token", "device_token", "claim_code", ...)
// replaced by "[redacted]" when the body is JSON.
std::string body_for_log(std::string_view body);

// A reply body quoted in an error message: whole up to 1000 characters, else
// its first 1000 and an ellipsis, so that a runaway reply never turns one
// message into megabytes.
std::string reply_excerpt(std::string_view body);

// A reply's body as a person reads it: the message of a JSON error body
// ({"error": "..."}, {"error": {"message": "..."}}, {"detail": "..."}), else
// its excerpt.
std::string reply_in_words(std::string_view body);

// --- pieces, exposed for tests ---

// curl's status text as an unsigned 16-bit number: optional "+", digits only,
// at most 65535; anything else gives 0. Blanks around it are trimmed.
std::uint16_t parse_status_text(std::string_view text);

// Splits curl's standard output at its last line feed into body and status.
base::Result<ApiResponse> parse_curl_output(std::string_view out);

// Turns the end of a curl child into the runner's result and updates the
// online flag.
base::Result<ApiResponse> finish_curl_run(const base::Result<base::RunResult>& run);

}  // namespace tv
