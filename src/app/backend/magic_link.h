#pragma once
// The sign-in requests the login screen starts: a magic link mailed to an
// address, or the backend's Google sign-in page in the browser. Both end in a
// tessarvolde:// deep link with a claim code.

#include <string>
#include <string_view>

#include "app/backend/rest.h"
#include "base/error.h"

namespace tv {

// Blocking, within `limits`. Errors: the runner's (a server that does not
// answer in time reads as offline), "magic link request failed (HTTP {}): {}".
base::Status request_magic_link(std::string_view email, CurlTimeLimits limits = kSignInTimeLimits);

// The backend's Google sign-in page.
std::string google_sign_in_url();

// Opens the Google sign-in page in the default browser without waiting for
// it (xdg-open may not return until the browser exits). A launch failure is
// only logged.
void open_google_sign_in();

}  // namespace tv
