/*
 * Loads one summary of post metrics and turns it into the Analytics page. An effect reads the
 * session, the range, the reload counter and the workspace revision, so a write to one of them
 * starts a new numbered load on the blocking pool. The load puts its outcome into one state
 * signal, and the page body is drawn from that signal. The cards, the chart and the table hold
 * pointers into the same loaded summary.
 */
#include "ui/social/analytics/analytics_view.h"

#include "app/social/analytics_figures.h"
#include "base/clock.h"
#include "reactive/async/blocking.h"
#include "reactive/reactive.h"
#include "ui/common/load_state.h"
#include "ui/schedule/page_loads.h"
#include "ui/social/analytics/top_posts_table.h"
#include "ui/social/analytics/trends_chart.h"
#include "ui/workspace_epoch.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

// Each call returns the same instance. The page's props compare this pointer, so a parent that
// keeps the default passes equal services on each render.
std::shared_ptr<const AnalyticsServices> real_analytics_services() {
  static const auto services = std::make_shared<const AnalyticsServices>(AnalyticsServices{fetch_analytics});
  return services;
}

namespace {

// The loaded summary is held once and shared by the page's parts.
using AnalyticsState = LoadState<std::shared_ptr<const AnalyticsSummary>>;

// The parameters are taken by value because the coroutine outlives the effect run that starts it;
// references to that run's locals would dangle.
rx::Task<void> load_task(std::shared_ptr<const AnalyticsServices> services, Session session, AnalyticsRange range,
                         std::uint64_t number, rx::Signal<AnalyticsState> state) {
  auto job = rx::run_blocking([services, session = std::move(session), range] { return services->fetch(session, range); });
  auto joined = co_await job;
  // Checked after the wait and before either write, so an outdated failure is dropped just like an
  // outdated summary.
  if (!PageLoads::is_latest(number)) co_return;
  // The outcome has two layers, the pool job's and the fetch's own Result. The double value()
  // below is reached only when job_failure finds no error.
  if (auto failure = job_failure(joined))
    state.set(load::Failed{std::move(*failure)});
  else
    state.set(std::make_shared<const AnalyticsSummary>(std::move(joined.value().value())));
}

El analytics_signed_out_card() {
  return el("div").cls("posts-pane").child(el("div").cls("posts-card").children(
      el("h2").cls("posts-title").text("Analytics"),
      el("div").cls("posts-empty").text("Log in first — use the Log in button at the bottom of the sidebar.")));
}

// Loading and failure are handled first, so that std::get finds the summary; it would throw on
// another alternative.
El body_of(const AnalyticsState& state) {
  if (std::holds_alternative<load::Loading>(state)) return el("div").cls("posts-loading").text("Loading analytics…");
  if (const auto* failed = std::get_if<load::Failed>(&state)) return el("div").cls("posts-status-err").text(failed->message);
  const auto& summary = std::get<std::shared_ptr<const AnalyticsSummary>>(state);
  if (summary->post_count == 0) return rx::component(AnalyticsEmpty);
  // Points at the vector inside the summary but shares ownership of the whole summary, so the
  // posts are not copied and live as long as the chart or the table holds them.
  const SharedAnalyticsPosts posts(summary, &summary->posts);
  return rx::frag(rx::component(LastRefreshedLabel, LastRefreshedLabelProps{summary->last_refreshed}, "LastRefreshedLabel"),
                  rx::component(KpiCards, KpiCardsProps{summary}, "KpiCards"),
                  rx::component(TrendsChart, TrendsChartProps{posts}, "TrendsChart"),
                  rx::component(TopPostsTable, TopPostsTableProps{posts}, "TopPostsTable"));
}

}  // namespace

El AnalyticsView(rx::Cx& cx, const AnalyticsViewProps& p) {
  rx::Signal<AnalyticsState> state = cx.signal<AnalyticsState>();
  rx::Signal<std::uint64_t> reload = cx.signal<std::uint64_t>();
  rx::Signal<AnalyticsRange> range = cx.signal<AnalyticsRange>([] { return AnalyticsRange::All; });
  const rx::Handle self = cx.handle();

  cx.effect([self, session = p.session, services = p.services, state, reload, range] {
    // The value is not used: reading it makes a click on Refresh, which adds 1, run the effect
    // again.
    reload.read();
    WORKSPACE_REVISION_SIGNAL.read();
    const AnalyticsRange asked = range.read();
    std::optional<Session> current = session.read();
    if (!current) return;
    state.set(load::Loading{});
    // The number is taken here, in the order of the effect's runs, not when the task gets to run.
    // Loading is set first, so the old figures leave the page at once.
    self.spawn(load_task(services, std::move(*current), asked, PageLoads::start(), state));
  });

  auto on_range = cx.callback<void(AnalyticsRange)>([range](AnalyticsRange r) { range.set(r); });

  // The signals and the effect are set up before this return, so signing in reruns the effect and
  // finds the range that was chosen before.
  if (!p.session.read()) return analytics_signed_out_card();
  return el("div").cls("scenes-pane analytics-pane").children(
      el("div").cls("page-header").children(
          el("span").cls("page-header-title").text("Analytics"),
          el("div").cls("page-header-actions").children(
              rx::component(DateRangeSelector, DateRangeSelectorProps{range.read(), on_range}, "DateRangeSelector"),
              el("button").cls("tb-btn").text("Refresh").on("click", [reload](Event&) { reload.set(reload.peek() + 1); }))),
      el("div").cls("analytics-body").child(body_of(state.read())));
}

El KpiCards(rx::Cx&, const KpiCardsProps& p) {
  auto card = [](const char* label, std::string value) {
    return el("div").cls("analytics-kpi-card").children(el("div").cls("analytics-kpi-label").text(label),
                                                        el("div").cls("analytics-kpi-value").text(value));
  };
  // The summary must not be null; body_of passes the one it has just read.
  const AnalyticsSummary& s = *p.summary;
  return el("div").cls("analytics-kpi-row").children(
      card("Total Views", format_compact_number(s.total_views)),
      card("Total Likes", format_compact_number(s.total_likes)),
      card("Total Comments", format_compact_number(s.total_comments)),
      card("Total Shares", format_compact_number(s.total_shares)),
      card("Avg Engagement", format_one_decimal(s.avg_engagement_rate) + "%"));
}

El LastRefreshedLabel(rx::Cx&, const LastRefreshedLabelProps& p) {
  if (!p.last_refreshed) return El();
  return el("div").cls("analytics-last-refreshed").text(
      "Updated " + age_text(*p.last_refreshed, base::clock().now_unix_ms()));
}

El AnalyticsEmpty(rx::Cx&) {
  return el("div").cls("analytics-empty").children(
      el("h2").cls("analytics-empty-title").text("No analytics data yet"),
      el("p").cls("analytics-empty-body")
          .text("Analytics will appear after your posts get engagement. Metrics refresh automatically every few "
                "minutes while the app is open."));
}

}  // namespace tv
