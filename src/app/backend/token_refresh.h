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

// What a refresh of a session the program holds came to.
struct Renewal {
  enum class Outcome {
    Renewed,  // `session` holds the new pair, saved (or its save failed and was logged)
    Dropped,  // the session file no longer held the refreshed session: nothing saved
    Ended,    // the backend refused the session's refresh token: the sign-in is over
    Failed,   // unreachable, timed out, or another answer: the session stays
  };
  Outcome outcome = Outcome::Failed;
  std::optional<Session> session;
  base::Error error;  // Ended and Failed
};

// Refreshes `stale` and saves the new pair while the session file still
// holds stale's refresh token. One renewal at a time in the process, so
// that a token another thread just rotated is never taken for a refused
// one. A refresh answered HTTP 401 while the file still holds the token it
// sent ends the sign-in (end_refused_sign_in); nothing else does.
Renewal renew_session(const Session& stale);

// Reads a 200 refresh reply into the new session, which keeps `email`.
// Errors: "parse refresh response", "missing `device_token` in response" /
// "missing `refresh_token` in response".
base::Result<Session> session_from_refresh_reply(std::string_view body,
                                                 const std::optional<std::string>& email);

// The way feature code reaches the backend's REST endpoints. On HTTP 401 it
// renews the session once (renew_session) and repeats the call once; a
// refresh that fails or is refused gives back the first 401 reply. Between the start of a log-out and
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

// True when the session's refresh token had expired by `now_unix_secs`: no
// call can renew it, so nothing it would upload can go up. An expiry that
// is missing or unreadable counts as not lapsed.
bool refresh_token_lapsed(const Session& session, std::int64_t now_unix_secs);

}  // namespace tv
