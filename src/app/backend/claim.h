#pragma once
// The device claim after a browser sign-in: the one-time code from the deep
// link is exchanged for this device's tokens, which become the session.

#include <functional>
#include <string>
#include <string_view>

#include "app/backend/rest.h"
#include "app/session.h"
#include "base/error.h"

namespace tv {

inline constexpr std::string_view kClaimAppVersion = "tessarvolde-app 0.10.29";

// Blocking. Errors: "reading hardware UUID", the runner's errors,
// "claim rejected (HTTP {}): {}", "parse claim response",
// "missing `device_token` in response" / "missing `refresh_token` in response".
base::Result<Session> claim_device(std::string_view code,
                                   CurlTimeLimits limits = kSignInTimeLimits);

// The claim request body: compact JSON, keys in ascending order.
std::string claim_request_body(std::string_view code, std::string_view device_name,
                               std::string_view hardware_uuid, std::string_view os);

// Reads a 200 claim reply into a Session (optional members that are absent or
// not strings are none).
base::Result<Session> session_from_claim_reply(std::string_view body);

// What follows a claim, on the UI side: save the session, set the signal and
// start the first restore of the user's cloud workspaces. A failed claim is
// only logged. `restore` is the restore thread's body (sync_after_sign_in
// unless a test gives another).
void finish_deep_link_sign_in(const base::Result<Session>& claimed,
                              const std::function<void(const Session&)>& set_session,
                              const std::function<void()>& restore);

// The whole sign-in for hosts without an asynchronous runtime: claim (blocking),
// then finish_deep_link_sign_in with sync_after_sign_in.
void complete_deep_link_sign_in(std::string_view code,
                                const std::function<void(const Session&)>& set_session);

// Takes PULL_IN_PROGRESS with one compare-and-exchange; when that succeeds,
// sets RESTORING_WORKSPACES and runs `restore` on a detached thread. Returns
// whether it started. `restore` must clear both flags when it ends.
bool start_after_sign_in_restore(const std::function<void()>& restore);

}  // namespace tv
