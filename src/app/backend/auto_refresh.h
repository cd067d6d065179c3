#pragma once
// The periodic device-token refresh of the root component. The session
// signal lives on the UI thread; this code sees it only through two callbacks
// so that the UI can wrap them (or a test can hand in plain values).

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/backend/token_refresh.h"
#include "app/session.h"
#include "base/error.h"

namespace tv {

inline constexpr std::int64_t kRefreshCheckOnlineMs = 60'000;
inline constexpr std::int64_t kRefreshCheckOfflineMs = 15'000;
// Refresh when the device token has fewer seconds than this left.
inline constexpr std::int64_t kRefreshBelowSecs = 300;

struct SessionSignal {
  std::function<std::optional<Session>()> get;
  std::function<void(const Session&)> set;
};

// True when the token has no expiry, an unreadable one, or less than
// kRefreshBelowSecs left at `now_unix_secs`.
bool device_token_needs_refresh(const Session& session, std::int64_t now_unix_secs);

// The session to refresh now, or nothing. Re-reads the session file first:
// an inline refresh after a 401 may have rotated the refresh token on disk,
// and a rotating backend refuses the old one. The signal is brought in step
// with the file when they differ.
std::optional<Session> session_due_for_refresh(const SessionSignal& signal);

// Publishes a periodic renewal of the session (renew_session has saved it);
// logs the others. A failed one leaves the session as it is: only a refresh
// the backend refused ends the sign-in, and renew_session has told the
// window then.
void apply_periodic_refresh(const Renewal& renewal, const SessionSignal& signal);

// One check of the loop, blocking (the refresh runs on the calling thread).
// Returns the milliseconds to wait before the next check: 15 s while offline,
// else 60 s.
std::int64_t auto_refresh_check(const SessionSignal& signal);

// The loop on a thread of its own: a check at once, then one per returned
// delay on the process clock, until `stop` is set (seen after each wait).
void auto_refresh_device_token(const SessionSignal& signal, const std::atomic<bool>& stop);

}  // namespace tv
