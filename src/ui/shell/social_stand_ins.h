#pragma once
// Stand-in for what the shell uses of the scheduled posts: their counter.
// The drafts come from the social client; scheduling is not built yet, and
// when it lands its own definitions replace this file (same names).

#include <cstdint>
#include <optional>
#include <utility>

#include "app/session.h"
#include "app/social/drafts.h"
#include "reactive/async/task.h"
#include "reactive/signal.h"

namespace tv {

// Posts (scheduled or publishing, failed).
using ScheduledCounts = std::pair<std::uint32_t, std::uint32_t>;

// Keeps `scheduled_counts` current while the root lives.
// (Stand-in: ends at once, leaving the counts at (0, 0).)
rx::Task<void> poll_scheduled_counts(rx::Signal<std::optional<Session>> session,
                                     rx::Signal<ScheduledCounts> scheduled_counts);

}  // namespace tv
