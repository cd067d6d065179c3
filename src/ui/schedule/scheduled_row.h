#pragma once
// One card of the Upcoming page: status badge and local time, the posting
// account, text, media, the published link, the last error, and the actions
// the status allows. A plain render function: its handlers and the tasks they
// start belong to the page.

#include <optional>
#include <string>
#include <vector>

#include "app/social/scheduled_posts.h"
#include "app/social/x_client.h"
#include "reactive/element.h"
#include "reactive/handle.h"
#include "reactive/signal.h"
#include "ui/schedule/media_cards.h"
#include "ui/schedule/scheduled_tasks.h"
#include "ui/social/composer/post_seeds.h"

namespace tv {

struct ScheduledRowContext {
  std::vector<XAccount> accounts;  // the page's copy at this render
  BusyIds cancelling;
  BusyIds retrying;
  ScheduleSessionSignal session;
  rx::Signal<std::optional<ScheduledPostEdit>> edit_target;
  rx::Signal<ScheduledCounts> counts;
  rx::Signal<std::uint64_t> reload;
  rx::Handle page;
  ScheduleServicesPtr services;
};

// What the edit modal receives for a post.
ScheduledPostEdit post_edit_target(const ScheduledPost& post);

// The status as one class token: "sched-" and the status when it is made of
// lower-case letters, digits, "-" and "_", else "sched-other".
std::string status_class(const std::string& status);

rx::El scheduled_post_row(const ScheduledRowContext& ctx, const ScheduledPost& post, const PostMedia& media);

}  // namespace tv
