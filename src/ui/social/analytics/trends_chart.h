#pragma once
// The Analytics page's range tabs and its per-day trend chart: one bar per
// day that has a post, for one metric at a time, drawn as page elements.

#include <vector>

#include "app/social/analytics.h"
#include "reactive/callback.h"
#include "reactive/cx.h"
#include "reactive/element.h"

namespace tv {

struct DateRangeSelectorProps {
  AnalyticsRange selected = AnalyticsRange::All;
  rx::Callback<void(AnalyticsRange)> on_change;
  bool operator==(const DateRangeSelectorProps&) const = default;
};
// Reports every click, the active tab's included; keeps no state.
rx::El DateRangeSelector(rx::Cx& cx, const DateRangeSelectorProps& props);

struct TrendsChartProps {
  SharedAnalyticsPosts posts;
  bool operator==(const TrendsChartProps&) const = default;
};
rx::El TrendsChart(rx::Cx& cx, const TrendsChartProps& props);

}  // namespace tv
