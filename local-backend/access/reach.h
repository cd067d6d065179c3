#pragma once
// Who may use the routes meant for this machine alone: the test and debug
// routes under /_control/, the page of pending sign-in links and the
// stand-in of the browser's account sign-in. They answer only a peer on
// loopback, and only while the backend is a single user's: on loopback and
// without a mail relay. A backend that faces a network has them off, so a
// proxy on its machine cannot hand them to the network either.

#include <string_view>

namespace localbackend {

// 127.0.0.0/8, ::1 and their IPv4-mapped IPv6 forms, as a peer's address.
bool is_loopback_peer(std::string_view remote_addr);

// Whether a request from `remote_addr` may use the routes of this machine.
inline bool local_tools_answer(bool local_tools_on, std::string_view remote_addr) {
  return local_tools_on && is_loopback_peer(remote_addr);
}

}  // namespace localbackend
