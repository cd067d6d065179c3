/*
 * Runs the queue's backend calls on the blocking pool and writes their results into the page's
 * signals from coroutines. Each task takes the services and session by value, so it keeps its own
 * copies across suspensions. Counts come from fetching and counting the whole queue, whether for
 * the poll or for a single recount. A cancel or retry ends by bumping the reload signal and
 * recounting, which brings the list and the counts up to date together.
 */
#include "ui/schedule/scheduled_tasks.h"

#include <utility>

#include "base/log.h"
#include "reactive/async/blocking.h"
#include "reactive/async/first_paint.h"
#include "reactive/async/sleep.h"
#include "ui/schedule/accounts_and_queue.h"
#include "ui/schedule/page_loads.h"

namespace tv {

// One shared immutable table for the whole process: the static is built on the first call, and
// later calls hand out the same pointer.
std::shared_ptr<const ScheduleServices> real_schedule_services() {
  static const auto services = std::make_shared<const ScheduleServices>(ScheduleServices{
      .fetch_accounts = [](const Session& s) { return fetch_x_accounts(s); },
      .fetch_posts = [](const Session& s) { return fetch_scheduled_posts(s); },
      .cancel_post = [](const Session& s, const std::string& id) { return cancel_scheduled_post(s, id); },
      .post_now =
          [](const Session& s, const ScheduledPost& p) {
            // A post without images passes an empty list, not an absent one.
            return post_to_x(s, p.x_account_id, p.text, p.image_keys.value_or(std::vector<std::string>{}),
                             p.video_key, std::nullopt);
          },
      .media_url = [](const Session& s, const std::string& key) { return fetch_scheduled_image_url(s, key); },
      .decide_media = [](const std::vector<ScheduledPost>& posts) { return decide_post_media(posts); },
  });
  return services;
}

namespace {

// One fetch of the queue, counted; nothing when it failed in any way.
rx::Task<std::optional<ScheduledCounts>> fetch_counts(std::shared_ptr<const ScheduleServices> services,
                                                      Session session) {
  auto job = rx::run_blocking([services, session] { return services->fetch_posts(session); });
  auto joined = co_await job;
  // Two layers can fail: the pool job itself, and the backend call whose result it carries. The
  // outer one must be checked first, because the inner result exists only when the job finished.
  if (!joined.ok() || !joined.value().ok()) co_return std::nullopt;
  co_return count_scheduled(*joined.value());
}

rx::Task<void> recount(std::shared_ptr<const ScheduleServices> services, Session session,
                       rx::Signal<ScheduledCounts> counts) {
  auto counted = co_await fetch_counts(std::move(services), std::move(session));
  // A failed fetch leaves the last known counts standing instead of showing zero.
  if (counted) counts.set(*counted);
}

void queue_changed(const QueueChanged& after, const std::shared_ptr<const ScheduleServices>& services) {
  // Only the change matters, not the number: going from 4 to 5 reruns whatever read `reload`,
  // which is how the page starts a new load.
  after.reload.set(after.reload.peek() + 1);
  // The session is peeked now, not taken from the finished task, so a sign-out in the meantime
  // sets the counts to (0, 0) instead of fetching with the old session.
  refresh_scheduled_counts(after.owner, after.session.peek(), after.counts, services);
}

}  // namespace

void refresh_scheduled_counts(const rx::Handle& owner, const std::optional<Session>& session,
                              rx::Signal<ScheduledCounts> counts,
                              std::shared_ptr<const ScheduleServices> services) {
  if (!session) {
    counts.set(ScheduledCounts{0, 0});
    return;
  }
  owner.spawn(recount(std::move(services), *session, counts));
}

rx::Task<void> poll_scheduled_counts(rx::Signal<std::optional<Session>> session,
                                     rx::Signal<ScheduledCounts> counts,
                                     std::shared_ptr<const ScheduleServices> services) {
  // The counts are not on the first screen; the request would compete with it.
  co_await rx::first_paint();
  while (true) {
    // Read afresh on each round and copied, so the value stays put while the fetch is suspended. A
    // sign-in during the signed-out wait is noticed after at most 15 s.
    const std::optional<Session> current = session.peek();
    if (!current) {
      counts.set(ScheduledCounts{0, 0});
      co_await rx::sleep_ms(kCountsSignedOutMs);
      continue;
    }
    auto counted = co_await fetch_counts(services, *current);
    if (counted) counts.set(*counted);
    co_await rx::sleep_ms(kCountsPollMs);
  }
}

rx::Task<void> load_upcoming_posts(std::shared_ptr<const ScheduleServices> services, Session session,
                                   rx::Signal<std::vector<XAccount>> accounts,
                                   rx::Signal<UpcomingState> state, std::uint64_t load_number) {
  // The media decision reads files: it runs on the pool, once a load, not on
  // each render.
  auto reading = read_accounts_and_queue<UpcomingPosts>(
      [services, session] { return services->fetch_accounts(session); },
      [services, session]() -> base::Result<UpcomingPosts> {
        auto posts = services->fetch_posts(session);
        if (!posts) return posts.error();
        UpcomingPosts loaded;
        // Published entries are dropped before the media decision, so no clip folders are read for
        // them. The rest keep their order.
        for (auto& p : *posts) {
          if (!is_posted_status(p.status)) loaded.posts.push_back(std::move(p));
        }
        loaded.media = services->decide_media(loaded.posts);
        // Keeps `media` parallel to `posts`, which the list indexes with the same number. With 3
        // posts and 2 decisions, the third gets a default PostMedia of kind None; surplus
        // decisions are cut off.
        loaded.media.resize(loaded.posts.size());
        return loaded;
      });
  auto read = co_await reading;
  // Checked after the wait and before any write. If load 8 starts while load 7 is still fetching,
  // 7 stops here even when it finishes last, and cannot overwrite the newer list.
  if (!PageLoads::is_latest(load_number)) co_return;
  // The two results are handled apart: when only the accounts fail, the queue is still shown with
  // the accounts already held.
  if (read.accounts) accounts.set(std::move(*read.accounts));
  if (read.posts)
    state.set(std::move(*read.posts));
  else
    state.set(load::Failed{read.posts.error().message()});
}

rx::Task<void> retry_scheduled_post(std::shared_ptr<const ScheduleServices> services, Session session,
                                    ScheduledPost post, BusyIds retrying, QueueChanged after) {
  auto post_job = rx::run_blocking([services, session, post] { return services->post_now(session, post); });
  auto posted = co_await post_job;
  // Unmarked before the outcome is examined, so a failed attempt also gives the card its buttons
  // back.
  retrying.write()->erase(post.id);
  if (!posted.ok()) co_return;
  if (!posted.value().ok()) {
    base::diag("scheduled", "retry-now failed: {}", posted.value().error().message());
    co_return;
  }
  // The post is out: the failed entry must go, or it would be retried again.
  auto cancel_job = rx::run_blocking([services, session, id = post.id] { return services->cancel_post(session, id); });
  auto cancelled = co_await cancel_job;
  if (!cancelled.ok())
    base::diag("scheduled", "retry cancel failed: {}", cancelled.error().message);
  else if (!cancelled.value().ok())
    base::diag("scheduled", "retry cancel failed: {}", cancelled.value().error().message());
  queue_changed(after, services);
}

rx::Task<void> cancel_scheduled_entry(std::shared_ptr<const ScheduleServices> services, Session session,
                                      std::string id, BusyIds cancelling, QueueChanged after) {
  auto job = rx::run_blocking([services, session, id] { return services->cancel_post(session, id); });
  auto cancelled = co_await job;
  cancelling.write()->erase(id);
  // After a failure the queue is taken as unchanged, so neither a reload nor a recount is asked
  // for.
  if (!cancelled.ok() || !cancelled.value().ok()) co_return;
  queue_changed(after, services);
}

}  // namespace tv
