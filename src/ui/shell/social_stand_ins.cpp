#include "ui/shell/social_stand_ins.h"

namespace tv {

std::vector<Draft> read_drafts_cache() {
  return {};
}

base::Result<std::vector<Draft>> fetch_drafts(const Session&) {
  return base::Error("drafts are not available in this build");
}

rx::Task<void> poll_scheduled_counts(rx::Signal<std::optional<Session>>,
                                     rx::Signal<ScheduledCounts>) {
  co_return;
}

}  // namespace tv
