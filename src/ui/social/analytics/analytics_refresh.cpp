#include "ui/social/analytics/analytics_refresh.h"

#include "app/backend/online.h"
#include "app/social/analytics.h"
#include "reactive/async/blocking.h"
#include "reactive/async/sleep.h"

namespace tv {

rx::Task<void> refresh_analytics_on_pool(Session session) {
  auto job = rx::run_blocking([session = std::move(session)] { request_analytics_refresh(session); });
  (void)co_await job;
}

rx::Task<void> run_analytics_refresh_loop(rx::Signal<std::optional<Session>> session, AnalyticsRefreshTick tick) {
  co_await rx::sleep_ms(kAnalyticsFirstTickMs);
  while (true) {
    if (ONLINE.load()) {
      // A copy: the signal stays free for sign-in, sign-out and token
      // refreshes while the request runs.
      std::optional<Session> current = session.peek();
      if (current) co_await tick(std::move(*current));
    }
    co_await rx::sleep_ms(kAnalyticsTickGapMs);
  }
}

}  // namespace tv
