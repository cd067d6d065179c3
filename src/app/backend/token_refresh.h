#pragma once
// Keeping the device token usable: the refresh exchange, the authorised
// request wrapper with one refresh and retry after HTTP 401, and the web token
// for the account pages. All of these block.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/backend/rest.h"
#include "app/session.h"
#include "base/error.h"

namespace tv {

// Exchanges the session's refresh token for a new pair. The new session keeps
// the old e-mail. Errors: "reading hardware UUID", the runner's errors,
// "refresh rejected (HTTP {}): {}", "parse refresh response",
// "missing `device_token` in response" / "missing `refresh_token` in response".
base::Result<Session> refresh_device_token(const Session& session);

// Reads a 200 refresh reply into the new session, which keeps `email`.
// Errors: "parse refresh response", "missing `device_token` in response" /
// "missing `refresh_token` in response".
base::Result<Session> session_from_refresh_reply(std::string_view body,
                                                 const std::optional<std::string>& email);

// The way feature code reaches the backend's REST endpoints. On HTTP 401 it
// refreshes once, saves the new session and repeats the call once; a refused
// refresh gives back the first 401 reply. Between the start of a log-out and
// the next sign-in it sends nothing: error "signed out".
base::Result<ApiResponse> api_request_with_refresh(std::string_view method, std::string_view url,
                                                   const Session& session,
                                                   std::optional<std::string_view> body);

// A short-lived token for opening the backend's account pages in the browser.
base::Result<std::string> mint_web_token(const Session& session);

// The "token" string of a 200 mint reply.
base::Result<std::string> web_token_from_reply(std::string_view body);

// Seconds since 1970 of an expiry text such as "2025-06-01T12:00:00.000Z"
// (fraction and "Z" optional). Nothing for text without "T", with a
// non-numeric piece, or whose value does not fit in 64 bits.
std::optional<std::int64_t> parse_expiry_unix_secs(std::string_view text);

}  // namespace tv
