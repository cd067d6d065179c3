#pragma once
// The analytics of the workspace's published posts: the reply of the list
// call, the load of one range, the request that asks the backend to refresh
// its stored metrics, and the short form of a count.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "base/error.h"
#include "base/json.h"

namespace tv {

enum class AnalyticsRange { Day, Week, Month, Year, All };
inline constexpr std::array<AnalyticsRange, 5> kAnalyticsRanges = {
    AnalyticsRange::Day, AnalyticsRange::Week, AnalyticsRange::Month, AnalyticsRange::Year,
    AnalyticsRange::All};
// "24h", "7d", "30d", "1y", "all": the `range` query value.
std::string_view wire_value(AnalyticsRange range);
// "24h", "7d", "30d", "1y", "All": the tab label.
std::string_view tab_label(AnalyticsRange range);

struct AnalyticsPost {
  std::string id;
  std::string platform;
  std::string platform_post_id;
  std::optional<std::string> platform_post_url;
  std::optional<std::string> post_date;
  std::int64_t views = 0;
  std::int64_t likes = 0;
  std::int64_t comments = 0;
  std::int64_t shares = 0;
  double engagement_rate = 0;
  std::optional<std::string> caption;
  bool operator==(const AnalyticsPost&) const = default;
};

struct AnalyticsSummary {
  std::int64_t total_views = 0;
  std::int64_t total_likes = 0;
  std::int64_t total_comments = 0;
  std::int64_t total_shares = 0;
  std::int64_t post_count = 0;
  double avg_engagement_rate = 0;
  std::optional<std::string> last_refreshed;
  std::vector<AnalyticsPost> posts;
  bool operator==(const AnalyticsSummary&) const = default;
};

// A summary's posts as the parts of a page share them: thousands of posts
// are neither copied into each part nor compared post by post on a render.
using SharedAnalyticsPosts = std::shared_ptr<const std::vector<AnalyticsPost>>;

void read_json(const base::json::Obj& o, AnalyticsPost& out);
void read_json(const base::json::Obj& o, AnalyticsSummary& out);

// A 200 reply read strictly; failure: "parse analytics response: " and the
// reader's message.
base::Result<AnalyticsSummary> read_analytics_reply(std::string_view body);

// Blocking: the summary of the current workspace over `range`.
base::Result<AnalyticsSummary> fetch_analytics(const Session& session, AnalyticsRange range);

// Blocking: asks the backend to refresh the workspace's metrics. Reports
// only on the diagnostic lines ("[analytics] ...").
void request_analytics_refresh(const Session& session);

// 999, 1.5K, 12.3M, 2.5B: the short form of a count, any int64 included.
std::string format_compact_number(std::int64_t n);
// One digit after the point, correctly rounded (a half to the even digit).
std::string format_one_decimal(double v);

}  // namespace tv
