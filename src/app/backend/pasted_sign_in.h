#pragma once
// Signing in from what the user pasted into the "Check your inbox" card, for
// a desktop where the sign-in link cannot reach the window (no session bus,
// no URL handler): the deep link itself, its bare claim code, or the link
// from the e-mail, whose page on the backend ends in the deep link.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tv {

// The claim code of a pasted tessarvolde:// sign-in link, or the pasted text
// itself when it is a bare code (letters, digits, '_' and '-', 8 to 200 of
// them). Nothing for anything else, the e-mail's web link included.
std::optional<std::string> pasted_claim_code(std::string_view text);

// True for an http(s) address on the backend's own origin: the only web
// links whose page is fetched.
bool is_backend_page(std::string_view text);

// Fetches the backend page of a pasted e-mail link and finds the sign-in deep
// link in it. Blocking. Errors: "not a sign-in link" for an address that is
// not the backend's, the runner's, and "no sign-in code in that page".
base::Result<std::string> claim_code_from_page(std::string_view url);

// The deep link that signs in with `code`, as the browser would open it.
std::string sign_in_deep_link(std::string_view code);

}  // namespace tv
