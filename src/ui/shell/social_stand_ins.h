#pragma once
// Stand-in for what the shell and the composer use of the scheduled posts:
// their counter, cancelling a queued post and showing a post's time.
// Scheduling is not built yet, and when it lands its own definitions replace
// this file (same names).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/session.h"
#include "app/social/drafts.h"
#include "base/error.h"
#include "reactive/async/task.h"
#include "reactive/handle.h"
#include "reactive/signal.h"

namespace tv {

// Posts (scheduled or publishing, failed).
using ScheduledCounts = std::pair<std::uint32_t, std::uint32_t>;

// Keeps `scheduled_counts` current while the root lives.
// (Stand-in: ends at once, leaving the counts at (0, 0).)
rx::Task<void> poll_scheduled_counts(rx::Signal<std::optional<Session>> session,
                                     rx::Signal<ScheduledCounts> scheduled_counts);

// Recounts at once, on a task of `owner`.
// (Stand-in: leaves the counts as they are.)
void refresh_scheduled_counts(const rx::Handle& owner, const Session& session,
                              rx::Signal<ScheduledCounts> scheduled_counts);

// Blocking: takes a post off the backend's queue.
// (Stand-in: records the id, see cancelled_scheduled_posts, and succeeds.)
base::Status cancel_scheduled_post(const Session& session, std::string_view post_id);
std::vector<std::string> cancelled_scheduled_posts();

// A post time for display, in local time: "Sun 13 Dec · 07:05"; text that
// is no UTC time comes back unchanged.
std::string format_post_time(std::string_view iso);

}  // namespace tv
