// What the Analytics page computes from a summary: age texts, the top posts
// table's order, pages, badges and date labels, and the trend chart's days,
// sums (stopping at the int64 limits), heights and labels.

#include "app/social/analytics_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "app/social/today_dates.h"

namespace tv {
namespace {

// Builds a post with only the fields a test varies. The platform is fixed, and comments, shares
// and the engagement rate keep the defaults of AnalyticsPost unless the test sets them afterwards.
AnalyticsPost post(std::string id, std::optional<std::string> date, std::int64_t views = 0,
                   std::int64_t likes = 0) {
  AnalyticsPost p;
  p.id = std::move(id);
  p.platform = "x";
  p.post_date = std::move(date);
  p.views = views;
  p.likes = likes;
  return p;
}

// Reduces posts to their ids, so a sort's outcome can be compared as a plain list and a failure
// prints the order.
std::vector<std::string> ids(const std::vector<AnalyticsPost>& posts) {
  std::vector<std::string> out;
  for (const auto& p : posts) out.push_back(p.id);
  return out;
}

TEST(AgeText, Steps) {
  // parse_iso_datetime counts in seconds and age_text takes milliseconds, hence the factor of
  // 1000.
  const std::int64_t base_ms = *parse_iso_datetime("2026-05-27T12:00:00Z") * 1000;
  const std::string stamp = "2026-05-27T12:00:00Z";
  // Each row is a number of milliseconds after the stamp and its text. Units round down: 59
  // minutes 59 seconds is still 59m, 23 hours 59 minutes is 23h and 36 hours is 1d. A negative
  // offset puts the stamp in the future, which reads as just now.
  const std::vector<std::pair<std::int64_t, std::string>> rows = {
      {30'000, "just now"},
      {59 * 60'000 + 59'000, "59m ago"},
      {60 * 60'000, "1h ago"},
      {(23 * 60 + 59) * 60'000, "23h ago"},
      {36 * 3'600'000LL, "1d ago"},
      {10 * 86'400'000LL, "10d ago"},
      {-5'000'000, "just now"},
  };
  for (const auto& [after, text] : rows) EXPECT_EQ(age_text(stamp, base_ms + after), text) << after;

  const std::int64_t now = base_ms + 2 * 3'600'000;
  // The clock time counts as written and the offset is not applied. With -05:00 applied, the last
  // stamp would be 17:00 UTC, three hours after now, and would read as just now instead of 2h ago.
  // Fractions, missing seconds and a doubled Z are accepted too.
  for (const char* same : {"2026-05-27T12:00:00.123+00:00", "2026-05-27T12:00:00ZZ", "2026-05-27T12:00",
                           "2026-05-27T12:00:00-05:00"})
    EXPECT_EQ(age_text(same, now), "2h ago") << same;
  // An unreadable stamp gives an empty text. That covers a space in place of the T, a missing day
  // or minute, a field that is not a number, and a signed year.
  for (const char* bad : {"2026-05-27 12:00:00Z", "2026-xx-27T12:00:00Z", "2026-05T12:00:00Z", "2026-05-27T12Z", "",
                          "+2026-05-27T12:00:00Z", "-2147483648-01-01T00:00:00Z"})
    EXPECT_EQ(age_text(bad, now), "") << bad;
  // Far-out years neither wrap nor crash.
  EXPECT_EQ(age_text("2147483647-12-31T23:59:59Z", now), "just now");
  // From the first day of year 0 to 1970 is 719528 days, and from there to 2026-05-27 another
  // 20600, together 740128.
  EXPECT_EQ(age_text("0000-01-01T00:00:00Z", now), "740128d ago");
  EXPECT_EQ(age_text("2026-4294967295-4294967295T4294967295:4294967295Z", now), "just now");
}

TEST(TopPosts, BadgesCaptionsAndDateLabels) {
  EXPECT_EQ(analytics_platform_badge("x"), "X");
  // The lookup is case-sensitive, so a capital X is an unknown platform and gets the dash.
  EXPECT_EQ(analytics_platform_badge("X"), "—");
  EXPECT_EQ(analytics_platform_badge("tiktok"), "TT");
  EXPECT_EQ(analytics_platform_badge("instagram"), "IG");
  EXPECT_EQ(analytics_platform_badge("youtube"), "YT");

  // A missing caption gets the placeholder, but an empty one stays empty.
  EXPECT_EQ(caption_text(std::nullopt), "(no caption)");
  EXPECT_EQ(caption_text(""), "");
  EXPECT_EQ(caption_text(std::string(80, 'a')), std::string(80, 'a'));
  EXPECT_EQ(caption_text(std::string(81, 'a')), std::string(80, 'a') + "…");

  // A month that is not a usable number falls back to Jan, while 13 is a number without a name and
  // is shown as it is. Day 00 leaves nothing after the month. Text that does not split into date
  // parts is cut to its first ten characters, counted as characters and not bytes, as the row of
  // two-byte letters shows.
  const std::vector<std::pair<std::optional<std::string>, std::string>> rows = {
      {"2024-03-05T14:30:00Z", "Mar 5"}, {"2024-03-05", "Mar 5"},       {"2024-13-05", "13 5"},
      {"2024-00-05", "Jan 5"},           {"2024-ab-05", "Jan 5"},       {"2024-03-00", "Mar "},
      {"05/03/2024 10:00", "05/03/2024"}, {std::nullopt, ""},            {"2024-+12-07", "Dec 7"},
      {"2024-99999999999-07", "Jan 7"}, {"ééééééééééé", "éééééééééé"}};
  for (const auto& [date, label] : rows) EXPECT_EQ(post_date_label(date), label) << date.value_or("(none)");
}

TEST(TopPosts, SortIsStableBothWays) {
  const std::vector<AnalyticsPost> posts = {post("a", "2024-03-02", 5), post("b", std::nullopt, 7),
                                            post("c", "2024-03-01", 5), post("d", "2024-03-03", 9)};
  // Posts a and c tie at 5 views and keep their list order in both directions, so the descending
  // order is not the ascending one reversed.
  EXPECT_EQ(ids(sorted_posts(posts, PostColumn::Views, false)), (std::vector<std::string>{"d", "b", "a", "c"}));
  EXPECT_EQ(ids(sorted_posts(posts, PostColumn::Views, true)), (std::vector<std::string>{"a", "c", "b", "d"}));
  // A post without a date sorts before every dated one, so b comes first ascending and last
  // descending.
  EXPECT_EQ(ids(sorted_posts(posts, PostColumn::Date, true)), (std::vector<std::string>{"b", "c", "a", "d"}));
  EXPECT_EQ(ids(sorted_posts(posts, PostColumn::Date, false)), (std::vector<std::string>{"d", "a", "c", "b"}));

  std::vector<AnalyticsPost> rates = posts;
  rates[0].engagement_rate = 2;
  rates[1].engagement_rate = std::nan("");
  rates[2].engagement_rate = 1;
  rates[3].engagement_rate = 3;
  // NaN compares equal to everything: the sort still ends and loses no post.
  EXPECT_EQ(sorted_posts(rates, PostColumn::EngagementRate, false).size(), 4u);

  // A page holds ten posts: 10 fit on one page, 11 need a second, and an empty list has no pages.
  EXPECT_EQ(page_count(0), 0u);
  EXPECT_EQ(page_count(10), 1u);
  EXPECT_EQ(page_count(11), 2u);
  EXPECT_EQ(page_count(20), 2u);
}

// A list with many equal keys in every column: each column's order, both
// ways, is the one a stable sort comparing the posts gives.
TEST(TopPosts, EveryColumnKeepsTheListOrderAmongEqualKeys) {
  std::vector<AnalyticsPost> posts;
  // The small moduli force ties. Over 300 posts, views take 11 values, likes 5, shares 4, comments
  // 3 and the engagement rate only 0 and 1.5. Every seventh post has no date.
  for (int i = 0; i < 300; ++i) {
    AnalyticsPost p = post(std::to_string(i), i % 7 == 0 ? std::nullopt
                                                         : std::optional<std::string>("2024-03-0" + std::to_string(i % 5)),
                           (i * 37) % 11, (i * 13) % 5);
    p.comments = (i * 7) % 3;
    p.shares = -((i * 5) % 4);
    p.engagement_rate = ((i * 3) % 6) / 2.0;
    posts.push_back(std::move(p));
  }
  // Gives the two kinds of column one comparable type. A date fills the string and a number fills
  // the double, while the other half stays constant and never decides. The counts here are small
  // enough to convert to double exactly.
  auto key = [](const AnalyticsPost& p, PostColumn c) -> std::tuple<std::string, double> {
    switch (c) {
      case PostColumn::Date: return {p.post_date.value_or(""), 0};
      case PostColumn::Views: return {"", static_cast<double>(p.views)};
      case PostColumn::Likes: return {"", static_cast<double>(p.likes)};
      case PostColumn::Comments: return {"", static_cast<double>(p.comments)};
      case PostColumn::Shares: return {"", static_cast<double>(p.shares)};
      case PostColumn::EngagementRate: return {"", p.engagement_rate};
    }
    return {};
  };
  for (PostColumn column : {PostColumn::Date, PostColumn::Views, PostColumn::Likes, PostColumn::Comments,
                            PostColumn::Shares, PostColumn::EngagementRate}) {
    for (bool ascending : {true, false}) {
      std::vector<AnalyticsPost> expected = posts;
      std::stable_sort(expected.begin(), expected.end(), [&](const AnalyticsPost& a, const AnalyticsPost& b) {
        // Descending swaps the arguments instead of reversing the result, because reversing would
        // also turn round the posts with equal keys.
        return ascending ? key(a, column) < key(b, column) : key(b, column) < key(a, column);
      });
      EXPECT_EQ(ids(sorted_posts(posts, column, ascending)), ids(expected))
          << "column " << static_cast<int>(column) << (ascending ? " ascending" : " descending");
    }
  }
}

TEST(TrendChart, BucketsByWrittenDay) {
  // The values of 99 mark posts whose date gives no day, so a wrongly counted one would show in
  // the sums. Posts 1, 3, 4 and 7 share 2024-03-05, giving 10 + 20 + 30 + 5 = 65 views and 6
  // likes.
  const std::vector<AnalyticsPost> posts = {
      post("1", "2024-03-05T10:00:00Z", 10, 1), post("2", "2024-03-07", 4, 8),
      post("3", "2024-03-05T23:00:00+05:00", 20, 2), post("4", "2024-03-05", 30, 3),
      post("5", "2023-03-05", 1, 1), post("6", "2024-3-5", 2, 0), post("7", "2024-03-05 10:00", 5, 0),
      post("8", "2024-03", 99, 99), post("9", "2024-xx-05", 99, 99), post("10", "", 99, 99),
      post("11", std::nullopt, 99, 99), post("12", "2024-13-02", 6, 0), post("13", "2024-12-31", 7, 0)};
  // Buckets are ordered by their full date, so the two with the label Mar 5 stay apart by year.
  // Month 13 keeps its bucket, with question marks for the name, and sorts after December.
  const std::vector<DayBucket> expected = {
      {"2023-03-05", "Mar 5", 1, 1, 0, 0},  {"2024-03-01", "Mar 1", 2, 0, 0, 0},
      {"2024-03-05", "Mar 5", 65, 6, 0, 0}, {"2024-03-07", "Mar 7", 4, 8, 0, 0},
      {"2024-12-31", "Dec 31", 7, 0, 0, 0}, {"2024-13-02", "??? 2", 6, 0, 0, 0}};
  EXPECT_EQ(bucket_by_day(posts), expected);
}

TEST(TrendChart, SumsStopAtTheLimits) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // The running sum is clamped at each step, in list order. Views reach the maximum, stay there
  // when 5 is added, then drop by 1. Likes mirror this at the minimum. Clamping only the final
  // total would give the plain limits instead.
  const auto buckets = bucket_by_day({post("a", "2024-01-01", kMax, kMin), post("b", "2024-01-01", 5, -5),
                                      post("c", "2024-01-01", -1, 1)});
  ASSERT_EQ(buckets.size(), 1u);
  EXPECT_EQ(buckets[0].views, kMax - 1);
  EXPECT_EQ(buckets[0].likes, kMin + 1);
}

TEST(TrendChart, HeightsMetricsAndLabels) {
  // The tallest bar is 160 high and no bar is lower than 2: 1 of 300 would come to about 0.53, and
  // a negative value is raised to 2 as well.
  EXPECT_EQ(bar_height_text(300, 300), "160");
  EXPECT_EQ(bar_height_text(0, 1), "2");
  EXPECT_EQ(bar_height_text(1, 300), "2");
  EXPECT_EQ(bar_height_text(100, 300), "53.333333333333336");
  EXPECT_EQ(bar_height_text(-50, 300), "2");
  EXPECT_EQ(bar_height_text(std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()), "160");

  const DayBucket b{"k", "l", 1, 2, 3, 4};
  EXPECT_EQ(metric_value(b, "views"), 1);
  EXPECT_EQ(metric_value(b, "likes"), 2);
  EXPECT_EQ(metric_value(b, "comments"), 3);
  EXPECT_EQ(metric_value(b, "shares"), 4);
  // Metric names are case-sensitive, and an unknown one falls back to views.
  EXPECT_EQ(metric_value(b, "Likes"), 1);

  // Collects the indexes of the columns that carry a label when the chart has n columns.
  auto labelled = [](std::size_t n) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < n; ++i)
      if (column_has_label(i, n)) out.push_back(i);
    return out;
  };
  EXPECT_EQ(labelled(12).size(), 12u);
  EXPECT_EQ(labelled(13).size(), 13u);
  // The last column is labelled even when it falls off the step. The steps seen here match n / 8
  // rounded down: 1 for 13 columns, 2 for 20 and 45 for 365.
  EXPECT_EQ(labelled(20), (std::vector<std::size_t>{0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 19}));
  EXPECT_EQ(labelled(365), (std::vector<std::size_t>{0, 45, 90, 135, 180, 225, 270, 315, 360, 364}));
}

}  // namespace
}  // namespace tv
