#pragma once
// What the Analytics page shows of a summary, computed apart from the page:
// the age of the last refresh, the top posts table's order, pages, badges
// and dates, and the trend chart's days, bar heights and labels.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/social/analytics.h"

namespace tv {

inline constexpr std::array<std::string_view, 12> kMonthAbbreviations = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "just now", "5m ago", "3h ago", "2d ago" for a timestamp read as UTC at
// `now_ms`; empty when the timestamp does not read.
std::string age_text(std::string_view timestamp, std::int64_t now_ms);

// ---- Top posts table ------------------------------------------------------

enum class PostColumn { Date, Views, Likes, Comments, Shares, EngagementRate };
inline constexpr std::size_t kRowsPerPage = 10;

// "X", "IG", "TT", "YT", else "—".
std::string_view analytics_platform_badge(std::string_view platform);
// "Mar 5" for "2024-03-05T14:30:00Z"; the month piece as it is past December.
std::string post_date_label(const std::optional<std::string>& post_date);
// The caption cut to 80 characters, "(no caption)" without one.
std::string caption_text(const std::optional<std::string>& caption);
// The posts' indices in the column's order; equal keys keep the delivered
// order both ways.
std::vector<std::size_t> sorted_post_order(const std::vector<AnalyticsPost>& posts, PostColumn column,
                                           bool ascending);
// A copy in that order.
std::vector<AnalyticsPost> sorted_posts(const std::vector<AnalyticsPost>& posts, PostColumn column,
                                        bool ascending);
std::size_t page_count(std::size_t posts);

// ---- Trend chart ----------------------------------------------------------

struct DayBucket {
  std::string key;    // "2024-03-05"
  std::string label;  // "Mar 5"
  std::int64_t views = 0;
  std::int64_t likes = 0;
  std::int64_t comments = 0;
  std::int64_t shares = 0;
  bool operator==(const DayBucket&) const = default;
};

// One bucket per day that has a post with a readable date, in day order.
// Sums stop at the int64 limits instead of wrapping.
std::vector<DayBucket> bucket_by_day(const std::vector<AnalyticsPost>& posts);
// The bucket's sum for "likes", "comments" or "shares"; views for anything else.
std::int64_t metric_value(const DayBucket& bucket, std::string_view metric);
// The bar's height in px as the shortest text that reads back the same
// double: value / scale * 160, at least 2.
std::string bar_height_text(std::int64_t value, std::int64_t scale);
// Whether column `i` of `n` carries its label (all below 13 columns, else
// every n/8-th and the last).
bool column_has_label(std::size_t i, std::size_t n);

}  // namespace tv
