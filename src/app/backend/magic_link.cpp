/*
 * Starts a sign-in, either by posting an address to the backend or by opening a backend page in
 * the browser. Neither path yields a session here; success means only that the request was
 * accepted or the browser launcher started.
 */
#include "app/backend/magic_link.h"

#include "app/backend/backend_url.h"
#include "app/backend/rest.h"
#include "base/json.h"
#include "base/log.h"
#include "base/process.h"

namespace tv {

base::Status request_magic_link(std::string_view email, CurlTimeLimits limits) {
  std::string url = backend_endpoint("/api/auth/magic-link");
  base::diag("magic-link", "POST {} for {}", url, email);
  base::json::Writer body(base::json::Style::Compact);
  body.begin_object().field("email", email).end_object();
  auto resp = curl_post_json(url, body.str(), limits);
  // An error here means that no reply came back; a reply with a refusing status passes on to the
  // check below.
  if (!resp) return resp.error();
  base::diag("magic-link", "response: HTTP {} body={}", resp->status, body_for_log(resp->body));
  // Only 200 counts as accepted; any other status, even another 2xx, becomes an error.
  if (resp->status == 200) {
    base::diag("magic-link", "backend accepted the sign-in link request for {}", email);
    return base::ok_status();
  }
  return base::Error(fmt::format("magic link request failed (HTTP {}): {}", resp->status,
                                 api_error_text(resp->body)));
}

std::string google_sign_in_url() {
  return backend_endpoint("/api/auth/google-desktop");
}

void open_google_sign_in() {
  if (auto launched = base::spawn_detached({"xdg-open", google_sign_in_url()}); !launched) {
    base::diag("auth", "open google login url failed: {}", launched.error().chain());
  }
}

}  // namespace tv
