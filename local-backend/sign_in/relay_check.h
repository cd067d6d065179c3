#pragma once
// The mail relay checked before the backend starts: a relay that cannot take
// a mail (nothing listening, an unknown host, no STARTTLS off this machine, a
// certificate nobody vouches for, a refused login, no login at all while a
// user is named) would otherwise show only when a teammate waits for a link
// that never comes.

#include "base/error.h"
#include "sign_in/mail_relay.h"

namespace localbackend {

// Connects as a mail would (greeting, EHLO, TLS, the login when a user is
// named) and leaves without sending anything. The error is one line:
// "--smtp-url URL: reason".
base::Status check_relay(const MailRelaySettings& settings);

}  // namespace localbackend
