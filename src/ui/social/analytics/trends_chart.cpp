/*
 * Draws the range tabs and the bar chart of daily sums. The chart groups the posts into day
 * buckets, takes the largest value of the chosen metric as its scale, and builds one column per
 * bucket against that scale. A metric tab writes the metric signal, which redraws the columns from
 * the same buckets. The range tabs hold no state: they report a click to their owner, which passes
 * the selection back in.
 */
#include "ui/social/analytics/trends_chart.h"

#include <algorithm>
#include <array>
#include <string>

#include "app/social/analytics_figures.h"
#include "reactive/reactive.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

// Each name is at once the tab's key, its text and the argument to metric_value, so an entry must
// be a name that function knows.
constexpr std::array<const char*, 4> kMetrics = {"views", "likes", "comments", "shares"};

// The tooltip gives the value of every column, while only some carry a label; the others get a
// spacer in its place.
El chart_column(const DayBucket& bucket, std::int64_t value, std::int64_t scale, bool labelled) {
  return el("div")
      .cls("analytics-chart-col")
      .key(bucket.key)
      .attr("title", bucket.label + ": " + format_compact_number(value))
      .children(el("div").cls("analytics-chart-bar").style("height:" + bar_height_text(value, scale) + "px;"),
                labelled ? el("div").cls("analytics-chart-bar-label").text(bucket.label)
                         : el("div").cls("analytics-chart-bar-spacer"));
}

}  // namespace

El DateRangeSelector(rx::Cx&, const DateRangeSelectorProps& p) {
  std::vector<El> tabs;
  for (AnalyticsRange range : kAnalyticsRanges) {
    // The handler copies on_change because the props are only a reference, which a later click
    // could not rely on.
    tabs.push_back(el("button")
                       .key(wire_value(range))
                       .cls(range == p.selected ? "analytics-range-tab is-active" : "analytics-range-tab")
                       .text(tab_label(range))
                       .on("click", [on_change = p.on_change, range](Event&) { on_change(range); }));
  }
  return el("div").cls("analytics-range-tabs").children_list(std::move(tabs));
}

El TrendsChart(rx::Cx& cx, const TrendsChartProps& p) {
  rx::Signal<std::string> metric = cx.signal<std::string>([] { return std::string("views"); });
  // Summed once per load: a metric tab only picks another sum.
  const std::vector<DayBucket>& buckets = cx.memo(p.posts, [&] {
    // A null list gives no buckets and so ends in the empty card below, the same as a list without
    // posts.
    return p.posts ? bucket_by_day(*p.posts) : std::vector<DayBucket>{};
  });
  if (buckets.empty()) {
    return el("div").cls("analytics-chart-card").children(
        el("div").cls("analytics-chart-title").text("Engagement Trends"),
        el("div").cls("analytics-chart-empty").text("No trend data available"));
  }
  const std::string& current = metric.read();
  // Starts at 1 so that the scale is never zero. Values of 3, 12 and 7 give 12; days that are all
  // 0 give 1.
  std::int64_t scale = 1;
  for (const DayBucket& b : buckets) scale = std::max(scale, metric_value(b, current));

  std::vector<El> tabs;
  for (const char* name : kMetrics) {
    tabs.push_back(el("button")
                       .key(name)
                       .cls(current == name ? "analytics-metric-tab is-active" : "analytics-metric-tab")
                       .text(name)
                       .on("click", [metric, name](Event&) { metric.set(name); }));
  }
  std::vector<El> area;
  // Room for the two elements that come before the columns: the axis text, which shows the scale,
  // and the baseline.
  area.reserve(buckets.size() + 2);
  area.push_back(el("div").cls("analytics-chart-axis").text(format_compact_number(scale)));
  area.push_back(el("div").cls("analytics-chart-baseline"));
  for (std::size_t i = 0; i < buckets.size(); ++i)
    area.push_back(chart_column(buckets[i], metric_value(buckets[i], current), scale,
                                column_has_label(i, buckets.size())));

  return el("div").cls("analytics-chart-card").children(
      el("div").cls("analytics-chart-head").children(
          el("div").cls("analytics-chart-title").text("Engagement Trends"),
          el("div").cls("analytics-chart-metric-tabs").children_list(std::move(tabs))),
      el("div").cls("analytics-chart-area").children_list(std::move(area)));
}

}  // namespace tv
