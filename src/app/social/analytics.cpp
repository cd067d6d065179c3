/*
 * Loads the analytics of the current workspace, asks the backend to refresh them, and shortens
 * counts for display. A fetch builds the query from the range's wire value, requires a 200 and
 * hands the body to a fast reader, with the general record reader behind it. The refresh request
 * returns nothing to its caller, and its failures end as diagnostic lines.
 */
#include "app/social/analytics.h"

#include <cstdio>

#include <fmt/format.h>

#include "app/backend/backend_url.h"
#include "app/backend/token_refresh.h"
#include "app/social/analytics_reply_stream.h"
#include "app/social/social_rest.h"
#include "app/workspaces.h"
#include "base/encoding.h"
#include "base/log.h"
#include "base/unicode.h"

namespace tv {

namespace {

constexpr std::string_view kAnalyticsTag = "analytics";

}  // namespace

std::string_view wire_value(AnalyticsRange range) {
  switch (range) {
    case AnalyticsRange::Day: return "24h";
    case AnalyticsRange::Week: return "7d";
    case AnalyticsRange::Month: return "30d";
    case AnalyticsRange::Year: return "1y";
    // Leaves the switch for the return below, which also gives any value outside the enum a valid
    // string.
    case AnalyticsRange::All: break;
  }
  return "all";
}

std::string_view tab_label(AnalyticsRange range) {
  return range == AnalyticsRange::All ? "All" : wire_value(range);
}

void read_json(const base::json::Obj& o, AnalyticsPost& out) {
  o.req("id", out.id);
  o.req("platform", out.platform);
  o.req("platform_post_id", out.platform_post_id);
  o.opt("platform_post_url", out.platform_post_url);
  // Kept as the text received; the date is taken apart only when a label, an age or a day bucket
  // is made from it.
  o.opt("post_date", out.post_date);
  o.req("views", out.views);
  o.req("likes", out.likes);
  o.req("comments", out.comments);
  o.req("shares", out.shares);
  o.req("engagement_rate", out.engagement_rate);
  o.opt("caption", out.caption);
}

void read_json(const base::json::Obj& o, AnalyticsSummary& out) {
  o.req("total_views", out.total_views);
  o.req("total_likes", out.total_likes);
  o.req("total_comments", out.total_comments);
  o.req("total_shares", out.total_shares);
  o.req("post_count", out.post_count);
  o.req("avg_engagement_rate", out.avg_engagement_rate);
  o.opt("last_refreshed", out.last_refreshed);
  // Each element is read by the AnalyticsPost overload above.
  o.req("posts", out.posts);
}

base::Result<AnalyticsSummary> read_analytics_reply(std::string_view body) {
  if (auto direct = read_analytics_reply_in_one_pass(body)) return std::move(*direct);
  // Refused: the record reader says why (or reads what the one pass would not).
  auto read = base::json::read_record<AnalyticsSummary>(body);
  if (!read) return base::Error("parse analytics response: " + read.error().chain());
  return std::move(*read);
}

base::Result<AnalyticsSummary> fetch_analytics(const Session& session, AnalyticsRange range) {
  // The `&` relies on workspace_query_url having already opened the query string.
  const std::string url = workspace_query_url("/api/analytics/list") + "&range=" + std::string(wire_value(range));
  auto body = call_for_200("GET", url, session, std::nullopt, "Couldn't load analytics (HTTP {}).");
  if (!body) return body.error();
  return read_analytics_reply(*body);
}

void request_analytics_refresh(const Session& session) {
  base::json::Writer w(base::json::Style::Compact);
  // The workspace id is read at the moment of the call, so a later switch of workspace does not
  // change this request.
  w.begin_object().key("workspace_uuid").value(current_workspace_id()).end_object();
  const std::string body = w.take();
  auto reply = api_request_with_refresh("POST", backend_endpoint("/api/analytics/refresh"), session, body);
  if (!reply) {
    base::diag(kAnalyticsTag, "refresh tick failed: {}", reply.error().chain());
    return;
  }
  switch (reply->status) {
    case 200:
    // A 401 ends as quietly as a success; the other statuses leave a diagnostic line.
    case 401:
      return;
    case 503:
      base::diag_line(kAnalyticsTag, "server returned 503 — RAPIDAPI_KEY not set on Vercel");
      return;
    default:
      base::diag(kAnalyticsTag, "refresh tick failed: analytics/refresh HTTP {}: {}", reply->status,
                 base::text::trim(reply->body));
  }
}

std::string format_one_decimal(double v) {
  // printf's conversion is the correctly rounded decimal of the double.
  char buf[400];
  // The longest finite double has 309 digits before the point; with sign, point, one decimal and
  // the terminator that is 313 bytes, so 400 never truncates.
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string format_compact_number(std::int64_t n) {
  // The magnitude is taken unsigned: the negation of the smallest int64 does
  // not fit an int64.
  const std::uint64_t m = n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const double v = static_cast<double>(n);
  // The unit is chosen by magnitude and the sign comes from `v`: -1,500 has magnitude 1,500 and
  // gives "-1.5K". The smallest int64 has magnitude 2^63 and gives "-9223372036.9B".
  if (m < 1'000) return std::to_string(n);
  if (m < 1'000'000) return format_one_decimal(v / 1e3) + "K";
  if (m < 1'000'000'000) return format_one_decimal(v / 1e6) + "M";
  return format_one_decimal(v / 1e9) + "B";
}

}  // namespace tv
