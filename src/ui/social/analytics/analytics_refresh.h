#pragma once
// The background refresh of the workspace's post metrics: 20 s after the
// window opens, then 180 s after the end of each tick, one request to the
// backend while it is reachable and a user is signed in. The page never
// hears of it; refreshed metrics show on its next load.

#include <cstdint>
#include <functional>
#include <optional>

#include "app/session.h"
#include "reactive/async/task.h"
#include "reactive/signal.h"

namespace tv {

inline constexpr std::int64_t kAnalyticsFirstTickMs = 20'000;
inline constexpr std::int64_t kAnalyticsTickGapMs = 180'000;

// One tick's work for a signed-in session.
using AnalyticsRefreshTick = std::function<rx::Task<void>(Session)>;

// The refresh request on the blocking pool; its outcome is only logged.
rx::Task<void> refresh_analytics_on_pool(Session session);

// Never ends; the root starts it once.
rx::Task<void> run_analytics_refresh_loop(rx::Signal<std::optional<Session>> session,
                                          AnalyticsRefreshTick tick = refresh_analytics_on_pool);

}  // namespace tv
