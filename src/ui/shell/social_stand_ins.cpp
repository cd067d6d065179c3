#include "ui/shell/social_stand_ins.h"

namespace tv {

rx::Task<void> poll_scheduled_counts(rx::Signal<std::optional<Session>>,
                                     rx::Signal<ScheduledCounts>) {
  co_return;
}

}  // namespace tv
