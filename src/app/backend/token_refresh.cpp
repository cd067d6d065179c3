#include "app/backend/token_refresh.h"

#include <array>
#include <mutex>

#include "app/backend/backend_url.h"
#include "app/backend/device_identity.h"
#include "app/backend/ended_sign_in.h"
#include "app/sync/sign_out_stop.h"
#include "base/log.h"

namespace tv {
namespace {

// A decimal integer with one optional sign, as the expiry pieces are written.
std::optional<std::int64_t> parse_piece(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  __int128 v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    if (v > static_cast<__int128>(INT64_MAX) + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > INT64_MAX || v < INT64_MIN) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

// The first three pieces of `s` split at `sep`.
std::optional<std::array<std::int64_t, 3>> three_pieces(std::string_view s, char sep) {
  std::array<std::int64_t, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    auto cut = s.find(sep);
    std::string_view piece = s.substr(0, cut);
    auto v = parse_piece(piece);
    if (!v) return std::nullopt;
    out[i] = *v;
    if (cut == std::string_view::npos) {
      if (i < 2) return std::nullopt;
      break;
    }
    s.remove_prefix(cut + 1);
  }
  return out;
}

}  // namespace

std::optional<std::int64_t> parse_expiry_unix_secs(std::string_view text) {
  while (text.ends_with('Z')) text.remove_suffix(1);
  text = text.substr(0, text.find('.'));
  auto t = text.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  auto date = three_pieces(text.substr(0, t), '-');
  auto time = three_pieces(text.substr(t + 1), ':');
  if (!date || !time) return std::nullopt;
  auto [year, month, day] = *date;
  auto [hour, minute, second] = *time;

  // Untrusted text: any piece may be huge, so every step is checked.
  __int128 a = (14 - static_cast<__int128>(month)) / 12;
  __int128 y = static_cast<__int128>(year) + 4800 - a;
  __int128 m = static_cast<__int128>(month) + 12 * a - 3;
  __int128 days = day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400;
  __int128 secs = days * 86400 + static_cast<__int128>(hour) * 3600 +
                  static_cast<__int128>(minute) * 60 + second - 213635491200LL;
  if (secs > INT64_MAX || secs < INT64_MIN) return std::nullopt;
  return static_cast<std::int64_t>(secs);
}

bool refresh_token_lapsed(const Session& session, std::int64_t now_unix_secs) {
  if (!session.refresh_token_expires_at) return false;
  auto expires = parse_expiry_unix_secs(*session.refresh_token_expires_at);
  return expires && *expires <= now_unix_secs;
}

namespace {

// The refresh exchange's reply, whatever its status.
base::Result<ApiResponse> post_refresh(const Session& session) {
  auto uuid = read_hardware_uuid();
  if (!uuid) return uuid.error().wrap("reading hardware UUID");
  base::json::Writer body(base::json::Style::Compact);
  body.begin_object()
      .field("hardware_uuid", *uuid)
      .field("refresh_token", session.refresh_token)
      .end_object();
  return curl_post_json(backend_endpoint("/api/devices/refresh"), body.str());
}

base::Error rejected(const ApiResponse& resp) {
  return base::Error(fmt::format("refresh rejected (HTTP {}): {}", resp.status, api_error_text(resp.body)));
}

std::mutex& renewal_mu() {
  static std::mutex mu;
  return mu;
}

}  // namespace

base::Result<Session> refresh_device_token(const Session& session) {
  auto resp = post_refresh(session);
  if (!resp) return resp.error();
  if (resp->status != 200) return rejected(*resp);
  return session_from_refresh_reply(resp->body, session.email);
}

Renewal renew_session(const Session& stale) {
  using Outcome = Renewal::Outcome;
  // Held over the exchange and the save: a second thread with the same
  // stale session then meets the rotated token on disk, not a file that
  // still names the token the backend has just called spent.
  std::lock_guard lk(renewal_mu());
  auto resp = post_refresh(stale);
  if (!resp) return {Outcome::Failed, std::nullopt, resp.error()};
  if (resp->status == 401) {
    // Refused: logged out from elsewhere, revoked or lapsed. While the file
    // still holds this token nobody renewed it meanwhile, so the sign-in
    // is over; otherwise this was a stale copy and the file's session goes on.
    const bool current = [&] {
      auto on_disk = load_session();
      return on_disk && on_disk->refresh_token == stale.refresh_token;
    }();
    if (!current) return {Outcome::Failed, std::nullopt, rejected(*resp)};
    end_refused_sign_in(stale);
    return {Outcome::Ended, std::nullopt, rejected(*resp)};
  }
  if (resp->status != 200) return {Outcome::Failed, std::nullopt, rejected(*resp)};
  auto fresh = session_from_refresh_reply(resp->body, stale.email);
  if (!fresh) return {Outcome::Failed, std::nullopt, fresh.error()};
  auto saved = save_refreshed_session(stale, *fresh);
  if (!saved) {
    base::diag("auth", "persist refreshed session failed: {}", saved.error().chain());
  } else if (!*saved) {
    return {Outcome::Dropped, std::nullopt, {}};
  }
  return {Outcome::Renewed, *std::move(fresh), {}};
}

base::Result<Session> session_from_refresh_reply(std::string_view body,
                                                 const std::optional<std::string>& email) {
  auto parsed = base::json::parse(body);
  if (!parsed) return parsed.error().wrap("parse refresh response");
  auto fresh = session_tokens_from_reply(*parsed);
  if (!fresh) return fresh.error();
  fresh->email = email;
  return fresh;
}

base::Result<ApiResponse> api_request_with_refresh(std::string_view method, std::string_view url,
                                                   const Session& session,
                                                   std::optional<std::string_view> body) {
  // From the start of a log-out to the next sign-in the window's copy of the
  // old session may still call (a reload the wipe itself set off): nothing
  // leaves with its tokens, and no 401 makes it refresh them.
  if (SYNC_SIGNED_OUT.load()) return base::Error("signed out");
  auto uuid = read_hardware_uuid();
  if (!uuid) return uuid.error().wrap("reading hardware UUID");

  auto first = curl_api_request(method, url, session.device_token, *uuid, body);
  if (!first || first->status != 401) return first;
  // A call already on its way when a log-out began meets the revoked device:
  // its old refresh token is not sent after it.
  if (SYNC_SIGNED_OUT.load()) return first;

  Renewal renewal = renew_session(session);
  if (renewal.outcome == Renewal::Outcome::Dropped) return first;  // signed out meanwhile: not made again
  if (renewal.outcome != Renewal::Outcome::Renewed) {
    base::diag("posts", "inline token refresh after 401 failed: {}", renewal.error.chain());
    return first;
  }
  const Session& fresh = *renewal.session;
  base::diag("posts", "device token refreshed inline after 401 — retrying {} {}", method, url);
  return curl_api_request(method, url, fresh.device_token, *uuid, body);
}

base::Result<std::string> mint_web_token(const Session& session) {
  std::string url = backend_endpoint("/api/devices/mint-web-token");
  base::diag("connect", "POST {}", url);
  auto resp = api_request_with_refresh("POST", url, session, "{}");
  if (!resp) return resp.error();
  if (resp->status != 200) {
    // The body of a successful reply is the token itself: only failures are shown.
    base::diag("connect", "mint-web-token: HTTP {} body={}", resp->status,
               body_for_log(resp->body));
    return base::Error(fmt::format("mint-web-token failed (HTTP {}): {}", resp->status,
                                   api_error_text(resp->body)));
  }
  base::diag("connect", "mint-web-token: HTTP {}", resp->status);
  auto token = web_token_from_reply(resp->body);
  if (token) base::diag("connect", "got web token (len={})", token->size());
  return token;
}

base::Result<std::string> web_token_from_reply(std::string_view body) {
  auto parsed = base::json::parse(body);
  if (!parsed) return parsed.error();
  return require_str_field(*parsed, "token");
}

}  // namespace tv
