#pragma once
// The Upcoming page: the queued posts not yet published, one card each, under
// a strip of the first drafts. The list is the backend's, asked again on
// mount, on Refresh, when the edit modal closes and after each cancel or
// retry that succeeds; only the load started last may write it.

#include <optional>
#include <vector>

#include "app/session.h"
#include "app/social/drafts.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "reactive/signal.h"
#include "ui/root/app_view.h"
#include "ui/schedule/media_cards.h"
#include "ui/social/composer/post_seeds.h"

namespace tv {

inline constexpr std::size_t kStripDrafts = 5;
inline constexpr std::size_t kStripPreviewChars = 160;

struct ScheduledViewProps {
  rx::Signal<AppView> view;
  ScheduleSessionSignal session;
  rx::Signal<ScheduledCounts> counts;
  rx::Signal<std::optional<ScheduledPostEdit>> edit_target;
  rx::Signal<std::vector<Draft>> drafts;
  ScheduleServicesPtr services = real_schedule_services();
  bool operator==(const ScheduledViewProps&) const = default;
};
rx::El ScheduledView(rx::Cx& cx, const ScheduledViewProps& p);

// A draft's text in the strip: whole up to 160 characters, else the first
// 160 and "…".
std::string strip_preview(const std::string& text);

}  // namespace tv
