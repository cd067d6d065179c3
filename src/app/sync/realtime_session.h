#pragma once
// The realtime connection: one websocket at a time to the backend's realtime
// service, subscribed to the current workspace's row changes, which it hands
// to the change application. Each connection also starts one full reconcile,
// for the changes made while none was open.

#include <atomic>
#include <string_view>

#include "base/error.h"

namespace tv {

// One connection for `workspace_id` (already validated). Ends in order on
// the token's budget, a workspace switch, sign-out or a close frame. Errors:
// "not signed in", the token request's, "realtime websocket connect",
// "send phx_join", "websocket read", "send heartbeat", each with its cause.
base::Status run_realtime_session(std::string_view workspace_id);

// The loop of run_realtime_loop (threads.h), ending when `stop` is raised
// (checked between connections and during pauses).
void run_realtime_loop_until(const std::atomic<bool>& stop);

}  // namespace tv
