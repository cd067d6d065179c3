// What the backend sends back: curl's output with its status line, a failed
// reply's error text and its logged form, and the claim, refresh and mint
// replies.
#include "app/backend/claim.h"
#include "app/backend/rest.h"
#include "app/backend/token_refresh.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto out = tv::fuzz::text_of(data, size);
  auto reply = tv::parse_curl_output(out);
  const std::string body = reply.ok() ? reply->body : std::string(out);
  (void)tv::api_error_text(body);
  (void)tv::body_for_log(body);
  (void)tv::session_from_claim_reply(body);
  (void)tv::session_from_refresh_reply(body, std::string("someone@example.com"));
  (void)tv::web_token_from_reply(body);
  if (auto session = tv::session_from_claim_reply(body);
      session.ok() && session->device_token_expires_at)
    (void)tv::parse_expiry_unix_secs(*session->device_token_expires_at);
  return 0;
}
