#pragma once
// Stand-ins for what the shell uses of the social pages: the X drafts, their
// cache and fetch, and the scheduled-posts counter. Publishing is not built
// yet; when it lands, its own definitions replace this file (same names).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/session.h"
#include "base/error.h"
#include "reactive/async/task.h"
#include "reactive/signal.h"

namespace tv {

// One saved X post draft.
struct Draft {
  std::string id;
  std::string x_account_id;
  std::string text;
  std::vector<std::string> image_keys;
  std::optional<std::string> video_key;
  std::string created_at;
  std::string updated_at;

  bool operator==(const Draft&) const = default;
};

// The current workspace's cached drafts; empty when there are none.
// (Stand-in: no cache yet.)
std::vector<Draft> read_drafts_cache();

// The backend's drafts of the current workspace, cached on success.
// (Stand-in: fails, so the cached list stays.)
base::Result<std::vector<Draft>> fetch_drafts(const Session& session);

// Posts (scheduled or publishing, failed).
using ScheduledCounts = std::pair<std::uint32_t, std::uint32_t>;

// Keeps `scheduled_counts` current while the root lives.
// (Stand-in: ends at once, leaving the counts at (0, 0).)
rx::Task<void> poll_scheduled_counts(rx::Signal<std::optional<Session>> session,
                                     rx::Signal<ScheduledCounts> scheduled_counts);

}  // namespace tv
