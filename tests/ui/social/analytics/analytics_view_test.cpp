// The Analytics page on a headless host over a fake fetch: what starts a
// load (mount, sign-in, Refresh, any range tab, a workspace change, a session
// write), which load may write (only the one started last), the empty state,
// the KPI texts, the chart's metric tabs and the table's sort and pages.

#include "ui/social/analytics/analytics_view.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "base/clock.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "ui/workspace_epoch.h"

namespace tv {
namespace {

using rx::headless::DomNode;
using rx::headless::HeadlessHost;
using rx::headless::query;
using rx::headless::query_all;
using rx::headless::text_content;

AnalyticsPost post(int i, std::int64_t views, std::int64_t likes) {
  AnalyticsPost p;
  p.id = "p" + std::to_string(i);
  p.platform = i % 2 ? "x" : "tiktok";
  p.platform_post_id = std::to_string(i);
  p.post_date = "2024-03-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "T10:00:00Z";
  p.views = views;
  p.likes = likes;
  p.caption = "caption " + std::to_string(i);
  return p;
}

AnalyticsSummary summary_of(std::vector<AnalyticsPost> posts) {
  AnalyticsSummary s;
  s.total_views = 999;
  s.total_likes = 1'500;
  s.total_comments = 999'950;
  s.total_shares = 1'000'000;
  s.avg_engagement_rate = 3.14159;
  s.post_count = static_cast<std::int64_t>(posts.size());
  s.posts = std::move(posts);
  return s;
}

// A fetch whose calls the test may hold until it lets each one go.
class FakeFetch {
 public:
  base::Result<AnalyticsSummary> call(AnalyticsRange range) {
    std::unique_lock lk(mu_);
    const std::size_t me = calls_.size();
    calls_.push_back(range);
    released_.push_back(!hold_);
    cv_.wait(lk, [&] { return released_[me]; });
    if (fail_) return base::Error(*fail_);
    AnalyticsSummary s = reply_;
    s.last_refreshed = std::string(wire_value(range));
    if (number_replies_) s.total_views = static_cast<std::int64_t>(me);  // tells the replies apart
    return s;
  }
  void release(std::size_t call) {
    std::lock_guard lk(mu_);
    released_.at(call) = true;
    cv_.notify_all();
  }
  std::vector<AnalyticsRange> calls() {
    std::lock_guard lk(mu_);
    return calls_;
  }
  void hold(bool on) {
    std::lock_guard lk(mu_);
    hold_ = on;
  }
  // Lets every held call go, so a test that stopped early does not leave a
  // pool thread waiting for ever.
  void release_all() {
    std::lock_guard lk(mu_);
    hold_ = false;
    released_.assign(released_.size(), true);
    cv_.notify_all();
  }
  AnalyticsSummary reply_;
  std::optional<std::string> fail_;
  bool number_replies_ = false;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<AnalyticsRange> calls_;
  std::vector<bool> released_;
  bool hold_ = false;
};

class AnalyticsViewTest : public ::testing::Test {
 protected:
  AnalyticsViewTest() : host_(&clock_) { base::set_clock(&clock_); }
  ~AnalyticsViewTest() override {
    fetch_.release_all();
    base::set_clock(nullptr);
  }

  void mount(bool signed_in = true) {
    if (signed_in) session_.set(Session{"dev", "ref", "a@b.c", std::nullopt, std::nullopt});
    auto services = std::make_shared<AnalyticsServices>();
    services->fetch = [this](const Session&, AnalyticsRange r) { return fetch_.call(r); };
    host_.mount(rx::component(AnalyticsView, AnalyticsViewProps{session_, services}, "AnalyticsView"));
  }
  std::string body() { return text_content(host_.get(".analytics-body")); }
  std::vector<std::string> texts(std::string_view selector) {
    std::vector<std::string> out;
    for (DomNode* n : host_.find_all(selector)) out.push_back(text_content(n));
    return out;
  }
  std::vector<std::string> captions() { return texts(".analytics-table tbody .analytics-post-text"); }
  DomNode* tab(std::string_view label) {
    for (DomNode* n : host_.find_all(".analytics-range-tab"))
      if (text_content(n) == label) return n;
    throw std::runtime_error("no tab " + std::string(label));
  }
  // Runs the loop until `done` holds, waiting for pool jobs a bounded time
  // (by the real clock: a loaded machine may give a pool thread little time).
  template <class F>
  bool poll(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      host_.loop().run_ready();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  FakeFetch fetch_;  // first: outlives the host and any pool job still in a call
  base::FakeClock clock_{1'700'000'000'000};
  HeadlessHost host_;
  rx::Signal<std::optional<Session>> session_;
};

TEST_F(AnalyticsViewTest, SignedOutShowsTheCardThenSignInLoads) {
  fetch_.reply_ = summary_of({post(1, 10, 1)});
  fetch_.hold(true);
  mount(false);
  EXPECT_EQ(text_content(host_.get(".posts-card")),
            "AnalyticsLog in first — use the Log in button at the bottom of the sidebar.");
  EXPECT_TRUE(fetch_.calls().empty());

  session_.set(Session{"dev", "ref", "a@b.c", std::nullopt, std::nullopt});
  host_.loop().run_ready();
  EXPECT_EQ(body(), "Loading analytics…");
  ASSERT_TRUE(poll([&] { return fetch_.calls().size() == 1; }));
  EXPECT_EQ(fetch_.calls()[0], AnalyticsRange::All);
  fetch_.release(0);
  host_.settle();
  EXPECT_EQ(texts(".analytics-kpi-value"), (std::vector<std::string>{"999", "1.5K", "1000.0K", "1.0M", "3.1%"}));
  EXPECT_EQ(texts(".analytics-kpi-label"),
            (std::vector<std::string>{"Total Views", "Total Likes", "Total Comments", "Total Shares", "Avg Engagement"}));
  // The fake stamps the range as the last refresh: an unreadable time.
  EXPECT_EQ(text_content(host_.get(".analytics-last-refreshed")), "Updated ");
}

TEST_F(AnalyticsViewTest, EveryTriggerLoadsAgain) {
  fetch_.reply_ = summary_of({post(1, 10, 1)});
  mount();
  ASSERT_EQ(fetch_.calls().size(), 1u);
  host_.click(host_.get_text("Refresh"));
  host_.click(tab("All"));  // the active tab too
  host_.click(tab("30d"));
  EXPECT_EQ(*host_.get(".analytics-range-tab.is-active")->attr("class"), "analytics-range-tab is-active");
  EXPECT_EQ(text_content(host_.get(".analytics-range-tab.is-active")), "30d");
  WORKSPACE_REVISION_SIGNAL.set(WORKSPACE_REVISION_SIGNAL.peek() + 1);
  host_.settle();
  session_.set(*session_.peek());  // a device-token refresh writes the same session
  host_.settle();
  EXPECT_EQ(fetch_.calls(),
            (std::vector<AnalyticsRange>{AnalyticsRange::All, AnalyticsRange::All, AnalyticsRange::All,
                                         AnalyticsRange::Month, AnalyticsRange::Month, AnalyticsRange::Month}));
}

TEST_F(AnalyticsViewTest, OnlyTheLoadStartedLastWrites) {
  fetch_.reply_ = summary_of({post(1, 10, 1)});
  fetch_.number_replies_ = true;
  mount();
  auto views = [&] { return text_content(host_.get(".analytics-kpi-value")); };
  EXPECT_EQ(views(), "0");
  // Writes start loads without settling, so two can be in flight at once.
  fetch_.hold(true);
  session_.set(*session_.peek());
  host_.loop().run_ready();
  // Each load's fetch runs on its own pool thread: the second load starts
  // only once the first has reached the fetch, so call numbers follow the
  // order the loads started in.
  ASSERT_TRUE(poll([&] { return fetch_.calls().size() == 2; }));
  WORKSPACE_REVISION_SIGNAL.set(WORKSPACE_REVISION_SIGNAL.peek() + 1);
  host_.loop().run_ready();
  ASSERT_TRUE(poll([&] { return fetch_.calls().size() == 3; }));
  fetch_.release(2);
  ASSERT_TRUE(poll([&] { return host_.find(".analytics-kpi-value") && views() == "2"; }));
  fetch_.release(1);  // the older reply arrives last and changes nothing
  host_.settle();
  EXPECT_EQ(views(), "2");
}

TEST_F(AnalyticsViewTest, FailuresAndTheEmptyState) {
  fetch_.fail_ = "Couldn't load analytics (HTTP 500).";
  mount();
  EXPECT_EQ(text_content(host_.get(".posts-status-err")), "Couldn't load analytics (HTTP 500).");
  EXPECT_NE(host_.find(".analytics-range-tabs"), nullptr);

  fetch_.fail_.reset();
  fetch_.reply_ = summary_of({post(1, 10, 1)});
  fetch_.reply_.post_count = 0;  // the count decides, not the list
  host_.click(host_.get_text("Refresh"));
  EXPECT_EQ(text_content(host_.get(".analytics-empty-title")), "No analytics data yet");
  EXPECT_EQ(host_.find(".analytics-kpi-row"), nullptr);

  fetch_.reply_ = summary_of({});
  fetch_.reply_.post_count = 3;
  host_.click(host_.get_text("Refresh"));
  EXPECT_EQ(text_content(host_.get(".analytics-chart-empty")), "No trend data available");
  EXPECT_TRUE(host_.find_all(".analytics-table tbody tr").empty());
  EXPECT_EQ(host_.find(".analytics-pagination"), nullptr);
  EXPECT_EQ(texts(".analytics-th"),
            (std::vector<std::string>{"Post", "Date", "Views ↓", "Likes", "Comments", "Shares", "Eng. rate"}));
}

TEST_F(AnalyticsViewTest, ChartMetricsTableSortAndPages) {
  std::vector<AnalyticsPost> posts;
  for (int i = 1; i <= 11; ++i) posts.push_back(post(i, 100 * i, 12 - i));
  posts[4].platform_post_url = "https://x.com/p/5";
  posts[5].platform_post_url = "javascript:alert(1)";
  fetch_.reply_ = summary_of(posts);
  mount();

  auto heights = [&] {
    std::vector<std::string> out;
    for (DomNode* n : host_.find_all(".analytics-chart-bar")) out.push_back(*n->attr("style"));
    return out;
  };
  ASSERT_EQ(heights().size(), 11u);
  EXPECT_EQ(heights().back(), "height:160px;");
  EXPECT_EQ(text_content(host_.get(".analytics-chart-axis")), "1.1K");
  host_.click(host_.get_text("likes"));
  EXPECT_EQ(heights().front(), "height:160px;");
  EXPECT_EQ(text_content(host_.get(".analytics-chart-axis")), "11");
  EXPECT_EQ(*host_.get(".analytics-chart-col")->attr("title"), "Mar 1: 11");

  // Views descending, first page of two.
  EXPECT_EQ(captions().front(), "caption 11");
  EXPECT_EQ(captions().size(), 10u);
  EXPECT_EQ(text_content(host_.get(".analytics-page-info")), "Page 1 of 2");
  auto buttons = host_.find_all(".analytics-page-btn");
  EXPECT_NE(buttons[0]->attr("disabled"), nullptr);
  EXPECT_EQ(buttons[1]->attr("disabled"), nullptr);

  host_.click(host_.get_text("Likes"));
  EXPECT_EQ(text_content(host_.get_text("Likes ↓")), "Likes ↓");
  EXPECT_EQ(captions().front(), "caption 1");
  host_.click(host_.get_text("Likes ↓"));
  EXPECT_EQ(captions().front(), "caption 11");

  host_.click(host_.get_text("Next"));
  EXPECT_EQ(text_content(host_.get(".analytics-page-info")), "Page 2 of 2");
  EXPECT_EQ(captions(), (std::vector<std::string>{"caption 1"}));  // sorting kept the page
  buttons = host_.find_all(".analytics-page-btn");
  EXPECT_EQ(buttons[0]->attr("disabled"), nullptr);
  EXPECT_NE(buttons[1]->attr("disabled"), nullptr);

  // Only a web address becomes a link.
  host_.click(host_.get_text("Prev"));
  EXPECT_EQ(host_.find_all(".analytics-table a.analytics-post-text").size(), 1u);
  EXPECT_EQ(*host_.get(".analytics-table a.analytics-post-text")->attr("href"), "https://x.com/p/5");

  // A new load mounts the chart and table afresh.
  host_.click(tab("All"));
  EXPECT_EQ(text_content(host_.get(".analytics-metric-tab.is-active")), "views");
  EXPECT_EQ(text_content(host_.get(".analytics-page-info")), "Page 1 of 2");
}

TEST_F(AnalyticsViewTest, AgeTextsOfTheLastRefresh) {
  mount(false);
  const std::int64_t now = clock_.now_unix_ms();
  auto label = [&](std::optional<std::string> at) {
    HeadlessHost host(&clock_);
    host.mount(rx::component(LastRefreshedLabel, LastRefreshedLabelProps{std::move(at)}, "LastRefreshedLabel"));
    DomNode* n = host.find(".analytics-last-refreshed");
    return n ? text_content(n) : std::string("(none)");
  };
  EXPECT_EQ(label(base::format_utc(now / 1000 - 36 * 3600)), "Updated 1d ago");
  EXPECT_EQ(label("2023-11-14T22:13"), "Updated just now");
  EXPECT_EQ(label(std::nullopt), "(none)");
}

}  // namespace
}  // namespace tv
