/*
 * Makes a trial connection to the relay, limited to 20 seconds in all, and turns a failure into
 * one line for the admin.
 */
#include "sign_in/relay_check.h"

#include "sign_in/relay_connection.h"

namespace localbackend {

base::Status check_relay(const MailRelaySettings& settings) {
  RelayConnection connection(settings, {std::chrono::seconds(10), std::chrono::seconds(20)});
  if (!connection.handle()) return base::make_error("--smtp-url {}: curl could not start", settings.url);
  // Up to the end of the relay's greeting, TLS and login; then QUIT.
  curl_easy_setopt(connection.handle(), CURLOPT_CONNECT_ONLY, 1L);
  if (const CURLcode code = curl_easy_perform(connection.handle()); code != CURLE_OK)
    return base::make_error("--smtp-url {}: {}", settings.url, connection.reason(code));
  // Can only be asked after the run, because the flag is filled from the relay's replies while
  // curl is working.
  if (settings.user && !connection.login_offered())
    return base::make_error("--smtp-url {}: the relay offers no login (no AUTH in its EHLO reply), "
                            "but --smtp-user {} is set",
                            settings.url, *settings.user);
  return base::ok_status();
}

}  // namespace localbackend
