#pragma once
// The realtime connection's credentials: the backend's token reply and the
// websocket address built from it.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tv {

struct TokenResp {
  std::string token;         // the join's access token
  std::string supabase_url;  // http(s) base of the realtime service
  std::string apikey;        // goes into the websocket address as given
  std::uint64_t expires_in = 0;  // seconds the token lives
};

// Reads a realtime-token reply: all four members required, none twice,
// `expires_in` a whole non-negative number. A token, key or address holding
// a control character (or, for the key, anything that would change the
// address's query) is refused, as it would end up in a request line or a
// frame as given. Error: "parse realtime-token response" with the reason as
// its cause.
base::Result<TokenResp> parse_token_reply(std::string_view body);

// The websocket address: trailing "/" dropped, "https://" -> "wss://",
// "http://" -> "ws://" (first occurrence each), then
// "/realtime/v1/websocket?apikey=<apikey>&vsn=1.0.0".
std::string realtime_websocket_url(std::string_view supabase_url, std::string_view apikey);

// POST /api/sync/realtime-token for the workspace. Errors: "not signed in",
// the request wrapper's, "realtime-token <status>: <body>", and the reader's.
base::Result<TokenResp> fetch_realtime_token(std::string_view workspace_id);

}  // namespace tv
