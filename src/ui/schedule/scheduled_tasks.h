#pragma once
// The loop's side of the posting queue: the app-wide counts of pending and
// failed entries (an immediate recount and the root's endless poll), the
// Upcoming page's load, and "Retry now" of a failed entry.
//
// Every backend call goes through ScheduleServices so that the page and its
// tests can run over a queue of their own; the defaults are the real calls.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/session.h"
#include "app/social/scheduled_posts.h"
#include "app/social/x_client.h"
#include "base/error.h"
#include "reactive/async/task.h"
#include "reactive/handle.h"
#include "reactive/signal.h"
#include "ui/common/load_state.h"
#include "ui/schedule/post_media.h"

namespace tv {

inline constexpr std::int64_t kCountsSignedOutMs = 15'000;
inline constexpr std::int64_t kCountsPollMs = 60'000;

// Blocking calls, run on the blocking pool.
struct ScheduleServices {
  std::function<base::Result<std::vector<XAccount>>(const Session&)> fetch_accounts;
  std::function<base::Result<std::vector<ScheduledPost>>(const Session&)> fetch_posts;
  std::function<base::Status(const Session&, const std::string& id)> cancel_post;
  // Posts the entry's text and stored media at once; the result is the address.
  std::function<base::Result<std::string>(const Session&, const ScheduledPost&)> post_now;
  std::function<base::Result<std::string>(const Session&, const std::string& key)> media_url;
  // What the cards of the listed posts show (reads the clip folders).
  std::function<std::vector<PostMedia>(const std::vector<ScheduledPost>&)> decide_media;
};
std::shared_ptr<const ScheduleServices> real_schedule_services();

// The Upcoming list once loaded: the entries not yet posted with what each
// card shows, in the backend's order.
struct UpcomingPosts {
  std::vector<ScheduledPost> posts;
  std::vector<PostMedia> media;  // one per post
  bool operator==(const UpcomingPosts&) const = default;
};
using UpcomingState = LoadState<UpcomingPosts>;

// Ids with a cancel (or delete) in flight, and ids with a retry in flight:
// one mark per card, so one card's end never frees another's buttons.
using BusyIds = rx::Signal<std::set<std::string>>;

// Recounts now on a task of `owner` (dropped with it); signed out, the
// counts become (0, 0) at once without a request. A failed fetch changes
// nothing.
void refresh_scheduled_counts(const rx::Handle& owner, const std::optional<Session>& session,
                              rx::Signal<ScheduledCounts> counts,
                              std::shared_ptr<const ScheduleServices> services = real_schedule_services());

// Never ends, and begins once the first screen is drawn: signed out, (0, 0)
// every 15 s; signed in, a recount 60 s after the end of each fetch.
rx::Task<void> poll_scheduled_counts(rx::Signal<std::optional<Session>> session,
                                     rx::Signal<ScheduledCounts> counts,
                                     std::shared_ptr<const ScheduleServices> services = real_schedule_services());

// Fetches the accounts and the queue side by side and decides the cards'
// media, all off the loop; writes both at once, and only while
// `load_number` is the latest page load.
rx::Task<void> load_upcoming_posts(std::shared_ptr<const ScheduleServices> services, Session session,
                                   rx::Signal<std::vector<XAccount>> accounts,
                                   rx::Signal<UpcomingState> state, std::uint64_t load_number);

// What a successful retry or cancel asks of its page afterwards.
struct QueueChanged {
  rx::Signal<std::uint64_t> reload;
  rx::Signal<std::optional<Session>> session;
  rx::Signal<ScheduledCounts> counts;
  rx::Handle owner;  // the page: the recount belongs to it
};

// "Retry now": posts the failed entry at once; the post id leaves `retrying`
// when the posting attempt ends. On success the old entry is cancelled, the
// page reloads and recounts.
rx::Task<void> retry_scheduled_post(std::shared_ptr<const ScheduleServices> services, Session session,
                                    ScheduledPost post, BusyIds retrying, QueueChanged after);

// Cancel and Delete: the id leaves `cancelling` when the call ends; only a
// success reloads and recounts.
rx::Task<void> cancel_scheduled_entry(std::shared_ptr<const ScheduleServices> services, Session session,
                                      std::string id, BusyIds cancelling, QueueChanged after);

}  // namespace tv
