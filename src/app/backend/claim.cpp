/*
 * Exchanges a one-time code for device tokens and puts the resulting session into use.
 * claim_device describes the device, posts the claim and passes a 200 body to
 * session_from_claim_reply. finish_deep_link_sign_in then saves the session, forgets the ended
 * sign-in, calls set_session and starts the restore, in that order. The restore is coordinated
 * through flags shared with the sync code, and it alone runs on another thread.
 */
#include "app/backend/claim.h"

#include <thread>

#include "app/backend/backend_url.h"
#include "app/backend/device_identity.h"
#include "app/backend/ended_sign_in.h"
#include "app/backend/rest.h"
#include "app/sync/after_sign_in.h"
#include "app/sync/sign_out_stop.h"
#include "app/sync/sync_flags.h"
#include "base/log.h"
#include "base/unicode.h"

namespace tv {
std::string claim_request_body(std::string_view code, std::string_view device_name,
                               std::string_view hardware_uuid, std::string_view os) {
  base::json::Writer w(base::json::Style::Compact);
  // The keys are ordered by hand; a new one belongs at its alphabetical place.
  w.begin_object()
      .field("app_version", kClaimAppVersion)
      .field("claim_code", code)
      .field("device_name", device_name)
      .field("hardware_uuid", hardware_uuid)
      .field("os", os)
      .end_object();
  return w.take();
}

base::Result<Session> session_from_claim_reply(std::string_view body) {
  auto parsed = base::json::parse(body);
  if (!parsed) return parsed.error().wrap("parse claim response");
  const auto email = optional_str_field(*parsed, "email");
  base::diag("claim", "success — signed in as {}", email.value_or("(no email)"));
  // A missing email leaves the session without one, but a missing token fails the claim.
  auto session = session_tokens_from_reply(*parsed);
  if (!session) return session.error();
  session->email = email;
  return session;
}

base::Result<Session> claim_device(std::string_view code, CurlTimeLimits limits) {
  base::diag("claim", "starting claim exchange (code len={})", code.size());
  // Read before anything is sent, so a failure here does not use up the one-time code.
  auto uuid = read_hardware_uuid();
  if (!uuid) return uuid.error().wrap("reading hardware UUID");
  base::diag("claim", "hardware_uuid prefix={}", base::text::take_chars(*uuid, 8));

  std::string name = read_computer_name();
  std::string os = read_os_description();
  base::diag("claim", "device={} os={} version={}", name, os, kClaimAppVersion);

  std::string url = backend_endpoint("/api/devices/claim");
  base::diag("claim", "POST {}", url);
  auto resp = curl_post_json(url, claim_request_body(code, name, *uuid, os), limits);
  if (!resp) return resp.error();
  if (resp->status != 200) {
    // Only a refused claim's body is shown; a successful one carries the tokens.
    base::diag("claim", "response: HTTP {} body={}", resp->status, body_for_log(resp->body));
    return base::Error(
        fmt::format("claim rejected (HTTP {}): {}", resp->status, api_error_text(resp->body)));
  }
  base::diag("claim", "response: HTTP {}", resp->status);
  return session_from_claim_reply(resp->body);
}

bool start_after_sign_in_restore(const std::function<void()>& restore) {
  // Signed in again: the sync threads that a sign-out stopped may write.
  SYNC_SIGNED_OUT.store(false);
  bool expected = false;
  // The exchange lets just one caller through. When a pull already holds the flag, `restore` does
  // not run and RESTORING_WORKSPACES stays untouched, though SYNC_SIGNED_OUT has been cleared.
  if (!PULL_IN_PROGRESS.compare_exchange_strong(expected, true)) return false;
  RESTORING_WORKSPACES.store(true);
  // std::thread takes its own copy of `restore`, but whatever that captures by reference must
  // outlive the detached thread.
  std::thread(restore).detach();
  return true;
}

void finish_deep_link_sign_in(const base::Result<Session>& claimed,
                              const std::function<void(const Session&)>& set_session,
                              const std::function<void()>& restore) {
  if (!claimed) {
    base::diag("auth", "claim failed: {}", claimed.error().chain());
    return;
  }
  // A failed save does not stop the sign-in: the session still reaches set_session.
  if (auto saved = save_session(*claimed); !saved) {
    base::diag("auth", "persist session failed: {}", saved.error().chain());
  }
  // Signed in again: an ended sign-in's files are this account's now (or
  // were wiped before a different account came in).
  forget_ended_sign_in();
  base::diag("auth", "signed in via deep link");
  if (set_session) set_session(*claimed);
  // The result is ignored, because the sign-in stands even if a pull is already running.
  start_after_sign_in_restore(restore);
}

void complete_deep_link_sign_in(std::string_view code,
                                const std::function<void(const Session&)>& set_session) {
  finish_deep_link_sign_in(claim_device(code), set_session, [] { sync_after_sign_in(); });
}

}  // namespace tv
