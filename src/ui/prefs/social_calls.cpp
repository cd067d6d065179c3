/*
 * Sends the disconnect requests for both kinds of account through one helper, and builds the
 * connect page's address in two forms, one to open and one to log. It also maps platform ids to
 * badges.
 */
#include "ui/prefs/social_calls.h"

#include <fmt/format.h>

#include "app/backend/backend_url.h"
#include "app/backend/token_refresh.h"
#include "base/encoding.h"
#include "base/json.h"

namespace tv {

namespace {

base::Status post_disconnect(const Session& session, std::string_view path, const char* key,
                             std::string_view id) {
  // The JSON writer escapes the id, so a quote in it can't break the body.
  const std::string body = base::json::Json{{key, std::string(id)}}.dump();
  auto reply = api_request_with_refresh("POST", backend_endpoint(path), session, body);
  // Without a reply the request's own error is passed on; with one, only 200 counts, so even a 204
  // is a failure.
  if (!reply) return reply.error();
  if (reply->status != 200) return base::make_error("disconnect failed (HTTP {})", reply->status);
  return {};
}

}  // namespace

base::Status disconnect_x_account(const Session& session, std::string_view id) {
  return post_disconnect(session, "/api/x/disconnect", "id", id);
}

base::Status disconnect_zernio_account(const Session& session, std::string_view id) {
  return post_disconnect(session, "/api/zernio/disconnect", "account_id", id);
}

std::string connect_url(std::string_view base, std::string_view platform, std::string_view web_token,
                        std::string_view workspace_id) {
  // Encoding keeps a value inside its parameter: "a&b" becomes "a%26b". The base goes in as it is,
  // so it must not end in a slash.
  return fmt::format("{}/connect?platform={}&wt={}&workspace_uuid={}", base, base::percent_encode(platform),
                     base::percent_encode(web_token), base::percent_encode(workspace_id));
}

std::string connect_url_for_log(std::string_view base, std::string_view platform, std::string_view web_token,
                                std::string_view workspace_id) {
  // Must keep the shape of connect_url. The length is that of the raw token, before encoding.
  return fmt::format("{}/connect?platform={}&wt=<{} bytes>&workspace_uuid={}", base,
                     base::percent_encode(platform), web_token.size(), base::percent_encode(workspace_id));
}

const char* platform_badge(std::string_view platform) {
  struct Badge {
    std::string_view platform;
    const char* badge;
  };
  static constexpr Badge kBadges[] = {
      {"tiktok", "\U0001F3B5"},    {"reddit", "\U0001F534"},   {"youtube", "\u25B6"},
      {"bluesky", "\U0001F98B"},   {"threads", "\U0001F9F5"},  {"linkedin", "\U0001F4BC"},
      {"facebook", "\U0001F4AC"},  {"instagram", "\U0001F4F7"}, {"pinterest", "\U0001F4CC"},
  };
  // The badges are string literals, so the returned pointer stays valid.
  for (const Badge& b : kBadges)
    if (b.platform == platform) return b.badge;
  return "\U0001F310";
}

}  // namespace tv
