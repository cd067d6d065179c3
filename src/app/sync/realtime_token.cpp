/*
 * Obtains the credentials for one realtime connection. The workspace id is posted to the backend,
 * the reply is parsed and its texts are checked, and the caller then builds the websocket address
 * from the result. That address is put together without any encoding, so it depends on the check
 * having been made first.
 */
#include "app/sync/realtime_token.h"

#include <algorithm>

#include "app/sync/cloud_api.h"
#include "base/json.h"

namespace tv {

void read_json(const base::json::Obj& o, TokenResp& t) {
  o.req("token", t.token);
  o.req("supabase_url", t.supabase_url);
  o.req("apikey", t.apikey);
  o.req("expires_in", t.expires_in);
}

namespace {

bool has_control(std::string_view text) {
  return std::ranges::any_of(text, [](char c) {
    // Plain char may be signed; without the cast, UTF-8 bytes from 0x80 up would be negative and
    // count as control characters.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

// The key is pasted into the address unencoded: a space, "#" or "&" would
// change what the request asks for.
bool fits_query(std::string_view key) {
  return !has_control(key) && key.find_first_of(" #&") == std::string_view::npos;
}

}  // namespace

base::Result<TokenResp> parse_token_reply(std::string_view body) {
  auto parsed = base::json::read_record<TokenResp>(body);
  if (!parsed.ok()) return parsed.error().wrap("parse realtime-token response");
  if (has_control(parsed->token) || has_control(parsed->supabase_url) ||
      !fits_query(parsed->apikey))
    return base::Error("parse realtime-token response",
                       base::Error("control character in a credential"));
  return std::move(parsed).value();
}

// `apikey` must have passed parse_token_reply, since it is inserted as it stands.
std::string realtime_websocket_url(std::string_view supabase_url, std::string_view apikey) {
  std::string url(supabase_url);
  while (url.ends_with('/')) url.pop_back();
  auto swap_first = [&](std::string_view from, std::string_view to) {
    if (auto at = url.find(from); at != std::string::npos) url.replace(at, from.size(), to);
  };
  swap_first("https://", "wss://");
  swap_first("http://", "ws://");
  return url + "/realtime/v1/websocket?apikey=" + std::string(apikey) + "&vsn=1.0.0";
}

base::Result<TokenResp> fetch_realtime_token(std::string_view workspace_id) {
  base::json::Writer w(base::json::Style::Compact);
  w.begin_object().field("workspace_uuid", workspace_id).end_object();
  auto body = post_sync_call("/api/sync/realtime-token", "realtime-token", w.take());
  if (!body.ok()) return body.error();
  return parse_token_reply(*body);
}

}  // namespace tv
