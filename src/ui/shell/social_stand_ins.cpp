/*
 * Keeps the ids of cancelled posts in process memory under a mutex and formats UTC times as local
 * ones. The two count functions leave their signals untouched.
 */
#include "ui/shell/social_stand_ins.h"

#include <ctime>
#include <mutex>

#include "base/clock.h"
#include "base/log.h"

namespace tv {

namespace {

std::mutex g_cancelled_mu;
std::vector<std::string> g_cancelled;

}  // namespace

rx::Task<void> poll_scheduled_counts(rx::Signal<std::optional<Session>>,
                                     rx::Signal<ScheduledCounts>) {
  co_return;
}

void refresh_scheduled_counts(const rx::Handle&, const Session&, rx::Signal<ScheduledCounts>) {}

base::Status cancel_scheduled_post(const Session&, std::string_view post_id) {
  base::diag("scheduled", "cancel {} (queue not built yet)", post_id);
  std::lock_guard lk(g_cancelled_mu);
  g_cancelled.emplace_back(post_id);
  return base::Status();
}

std::vector<std::string> cancelled_scheduled_posts() {
  std::lock_guard lk(g_cancelled_mu);
  // The copy is made while the lock is held, so the caller can walk it without the mutex. An id
  // cancelled twice is listed twice.
  return g_cancelled;
}

std::string format_post_time(std::string_view iso) {
  const auto secs = base::parse_utc(iso);
  if (!secs) return std::string(iso);
  const std::time_t t = static_cast<std::time_t>(*secs);
  std::tm tm{};
  // This variant fills the caller's struct, so concurrent calls share no static buffer as they
  // would with localtime.
  if (!localtime_r(&t, &tm)) return std::string(iso);
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, "%a %d %b · %H:%M", &tm);
  return std::string(buf, n);
}

}  // namespace tv
