// Post analytics, played locally: tests seed each workspace's published
// posts with their metrics through the control interface; the list call
// sums the posts whose date falls in the asked range, and the refresh call
// stamps the workspace's last refresh.
//
// State lives in memory for the server's life, per account and workspace.

#include <map>
#include <memory>
#include <mutex>

#include "base/clock.h"
#include "base/encoding.h"
#include "server.h"
#include "accounts/store.h"

namespace localbackend {
namespace {

using Json = base::json::Json;

struct WorkspaceAnalytics {
  Json posts = Json::array();
  Json last_refreshed;  // null until the first refresh or seed
  // Counts calls to the refresh route only; seeding through the control route leaves it alone.
  std::uint64_t refreshes = 0;
};

// One lock covers the records of all accounts and workspaces; with() is the only way to them.
class AnalyticsState {
 public:
  template <class F>
  auto with(const std::string& email, const std::string& workspace, F f) {
    // The callback runs under the lock, so it must not call with() again. The result is returned
    // by value and stays usable after the lock is gone. Looking up an unknown workspace creates an
    // empty record, so a first read finds no posts rather than failing.
    std::lock_guard lock(mu_);
    return f(records_[{email, workspace}]);
  }

 private:
  std::mutex mu_;
  std::map<std::pair<std::string, std::string>, WorkspaceAnalytics> records_;
};

// Seconds a range reaches back; nothing for "all".
std::optional<std::int64_t> range_secs(const std::string& range) {
  // Unknown text gives nothing, just as "all" does, so the list route tells the two apart before
  // it uses the result. "7d" gives 604'800.
  if (range == "24h") return 86'400;
  if (range == "7d") return 7 * 86'400;
  if (range == "30d") return 30 * 86'400;
  if (range == "1y") return 365 * 86'400;
  return std::nullopt;
}

// Both ends count as inside: with a reach of 86'400 and now at 1'000'000, a post at 913'600 is in
// and one at 913'599 is out. Posts dated in the future, or without a readable date, show up only
// when there is no reach.
bool in_range(const Json& post, std::optional<std::int64_t> reach, std::int64_t now) {
  if (!reach) return true;
  auto date = post.find("post_date");
  if (date == post.end() || !date->is_string()) return false;
  auto at = base::parse_utc(date->get<std::string>());
  return at && *at <= now && now - *at <= *reach;
}

// A missing metric, a fraction or a number written as text counts as 0.
std::int64_t number_of(const Json& post, const char* key) {
  auto it = post.find(key);
  return it != post.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

Json summary_of(const WorkspaceAnalytics& w, std::optional<std::int64_t> reach, std::int64_t now) {
  Json posts = Json::array();
  std::int64_t views = 0, likes = 0, comments = 0, shares = 0;
  double rates = 0;
  for (const Json& post : w.posts) {
    // Items that are not objects are neither summed nor listed.
    if (!post.is_object() || !in_range(post, reach, now)) continue;
    views += number_of(post, "views");
    likes += number_of(post, "likes");
    comments += number_of(post, "comments");
    shares += number_of(post, "shares");
    // A post without a numeric rate adds nothing here but still counts in the average: rates of
    // 4.0 and none average to 2.0.
    if (auto r = post.find("engagement_rate"); r != post.end() && r->is_number()) rates += r->get<double>();
    posts.push_back(post);
  }
  // Taken now because the list is moved into the reply below. A count of 0 gives a rate of 0.0
  // instead of a division by zero.
  const auto count = static_cast<std::int64_t>(posts.size());
  return Json{{"total_views", views},
              {"total_likes", likes},
              {"total_comments", comments},
              {"total_shares", shares},
              {"post_count", count},
              {"avg_engagement_rate", count == 0 ? 0.0 : rates / static_cast<double>(count)},
              {"last_refreshed", w.last_refreshed},
              {"posts", std::move(posts)}};
}

}  // namespace

// Each handler holds the shared pointer, so the state lives as long as the routes do.
void add_analytics_routes(Router& router) {
  auto state = std::make_shared<AnalyticsState>();

  router.add("GET", "/api/analytics/list", [state](const httplib::Request& req, httplib::Response& res, Context& ctx) {
    auto call = workspace_query(req, res, ctx);
    if (!call) return;
    const std::string range = req.get_param_value("range");
    // A request without a range reads as empty text and is refused as well.
    if (range != "all" && !range_secs(range)) return send_error(res, 400, "range must be 24h, 7d, 30d, 1y or all");
    // Read once, so that all posts are measured against the same moment.
    const std::int64_t now = base::clock().now_unix_secs();
    Json out = state->with(call->device.email, call->workspace,
                           [&](WorkspaceAnalytics& w) { return summary_of(w, range_secs(range), now); });
    send_json(res, 200, out);
  });

  router.add("POST", "/api/analytics/refresh", [state](const httplib::Request& req, httplib::Response& res, Context& ctx) {
    auto call = workspace_call(req, res, ctx);
    if (!call) return;
    state->with(call->device.email, call->workspace, [](WorkspaceAnalytics& w) {
      w.last_refreshed = expiry_text(base::clock().now_unix_secs());
      ++w.refreshes;
    });
    send_json(res, 200, {{"ok", true}});
  });

  // Control: replaces a workspace's posts (and, when given, its last
  // refresh), and shows them with the number of refresh calls.
  router.add("POST", "/_control/analytics", [state](const httplib::Request& req, httplib::Response& res, Context&) {
    auto body = json_object_body(req, res);
    if (!body) return;
    auto email = string_member(*body, "email");
    auto workspace = string_member(*body, "workspace_uuid");
    auto posts = body->find("posts");
    if (!email || !workspace || posts == body->end() || !posts->is_array())
      return send_error(res, 400, "email, workspace_uuid and posts are required");
    state->with(*email, *workspace, [&](WorkspaceAnalytics& w) {
      // The list is replaced whole, not merged, and its items are stored unchecked; in_range(),
      // number_of() and summary_of() cope with odd ones when they are read.
      w.posts = *posts;
      if (auto at = body->find("last_refreshed"); at != body->end()) w.last_refreshed = *at;
    });
    send_json(res, 200, {{"ok", true}});
  });

  router.add("GET", "/_control/analytics", [state](const httplib::Request& req, httplib::Response& res, Context&) {
    // A workspace that was not seeded shows as empty posts, a null refresh time and 0 refreshes.
    Json out = state->with(req.get_param_value("email"), req.get_param_value("workspace_uuid"),
                           [](WorkspaceAnalytics& w) {
                             return Json{{"posts", w.posts},
                                         {"last_refreshed", w.last_refreshed},
                                         {"refreshes", w.refreshes}};
                           });
    send_json(res, 200, out);
  });
}

}  // namespace localbackend
