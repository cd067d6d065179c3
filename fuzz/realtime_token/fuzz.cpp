// The realtime-token reply: whatever it holds, what reads is free of
// control characters and makes an address without a second query.
#include "app/sync/realtime_token.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto reply = tv::parse_token_reply(tv::fuzz::text_of(data, size));
  if (!reply.ok()) return 0;
  for (const std::string* text : {&reply->token, &reply->supabase_url, &reply->apikey})
    for (char c : *text)
      tv::fuzz::require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "no control character");
  const std::string url = tv::realtime_websocket_url(reply->supabase_url, reply->apikey);
  tv::fuzz::require(url.ends_with("&vsn=1.0.0"), "address ends with the version");
  tv::fuzz::require(reply->apikey.find('&') == std::string::npos, "key adds no parameter");
  return 0;
}
