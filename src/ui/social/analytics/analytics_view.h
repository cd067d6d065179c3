#pragma once
// The Analytics page: KPI cards, the trend chart and the top posts table of
// the current workspace over a chosen range. It loads when it mounts and
// again on Refresh, on any range tab click, on a workspace change and on
// every write of the session.
//
// Loads are numbered with the other pages' loads: only the load started last
// may write, so a slow older reply (an earlier range) never replaces a newer one.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/session.h"
#include "app/social/analytics.h"
#include "base/error.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "reactive/signal.h"

namespace tv {

struct AnalyticsServices {
  // Blocking: one summary of the current workspace.
  std::function<base::Result<AnalyticsSummary>(const Session&, AnalyticsRange)> fetch;
};
std::shared_ptr<const AnalyticsServices> real_analytics_services();

struct AnalyticsViewProps {
  rx::Signal<std::optional<Session>> session;
  std::shared_ptr<const AnalyticsServices> services = real_analytics_services();
  bool operator==(const AnalyticsViewProps&) const = default;
};
rx::El AnalyticsView(rx::Cx& cx, const AnalyticsViewProps& props);

struct KpiCardsProps {
  std::shared_ptr<const AnalyticsSummary> summary;
  bool operator==(const KpiCardsProps&) const = default;
};
rx::El KpiCards(rx::Cx& cx, const KpiCardsProps& props);

struct LastRefreshedLabelProps {
  std::optional<std::string> last_refreshed;
  bool operator==(const LastRefreshedLabelProps&) const = default;
};
// "Updated 5m ago", read from the clock when it renders; nothing without a time.
rx::El LastRefreshedLabel(rx::Cx& cx, const LastRefreshedLabelProps& props);

rx::El AnalyticsEmpty(rx::Cx& cx);

}  // namespace tv
