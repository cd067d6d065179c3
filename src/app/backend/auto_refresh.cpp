/*
 * Keeps the device token fresh from a polling loop. Each pass, when online, takes the session from
 * the signal or the newer file, tests its expiry, renews it if due and publishes the result
 * through the signal. Failures are logged and the loop goes on.
 */
#include "app/backend/auto_refresh.h"

#include "app/backend/online.h"
#include "app/backend/token_refresh.h"
#include "base/clock.h"
#include "base/log.h"

namespace tv {

bool device_token_needs_refresh(const Session& session, std::int64_t now_unix_secs) {
  if (!session.device_token_expires_at) return true;
  auto expires = parse_expiry_unix_secs(*session.device_token_expires_at);
  if (!expires) return true;
  // With now at least 0 and expires not below it, the difference cannot overflow. At now 1000, an
  // expiry of 1299 is due and 1300 is not.
  std::int64_t now = now_unix_secs < 0 ? 0 : now_unix_secs;
  // Compared without subtracting so that extreme expiry values cannot overflow.
  return *expires < now || *expires - now < kRefreshBelowSecs;
}

std::optional<Session> session_due_for_refresh(const SessionSignal& signal) {
  auto current = signal.get();
  if (!current) return std::nullopt;
  // The file wins over the signal, and the expiry test below then judges the file's session.
  if (auto on_disk = load_session(); on_disk && *on_disk != *current) {
    signal.set(*on_disk);
    current = std::move(on_disk);
  }
  if (!device_token_needs_refresh(*current, base::clock().now_unix_secs())) return std::nullopt;
  return current;
}

void apply_periodic_refresh(const Renewal& renewal, const SessionSignal& signal) {
  switch (renewal.outcome) {
    case Renewal::Outcome::Renewed:
      base::diag("auth", "device token refreshed");
      signal.set(*renewal.session);
      return;
    case Renewal::Outcome::Dropped:
      base::diag("auth", "token refresh ended after sign-out; dropped");
      return;
    case Renewal::Outcome::Ended:
      base::diag("auth", "sign-in ended: {}", renewal.error.chain());
      return;
    case Renewal::Outcome::Failed:
      base::diag("auth", "token refresh failed: {}", renewal.error.chain());
      return;
  }
}

std::int64_t auto_refresh_check(const SessionSignal& signal) {
  if (!ONLINE.load()) return kRefreshCheckOfflineMs;
  if (auto due = session_due_for_refresh(signal)) {
    apply_periodic_refresh(renew_session(*due), signal);
  }
  // Checks 60 s apart within a 300 s margin leave room for several tries before the token expires.
  return kRefreshCheckOnlineMs;
}

void auto_refresh_device_token(const SessionSignal& signal, const std::atomic<bool>& stop) {
  while (!stop.load()) {
    std::int64_t delay = auto_refresh_check(signal);
    base::clock().sleep_ms(delay);
  }
}

}  // namespace tv
