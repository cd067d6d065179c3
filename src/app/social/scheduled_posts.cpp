/*
 * Lists the backend's queue of scheduled X posts, cancels an entry and finds the address of stored
 * media. Each request names the current workspace or a media key and goes through the
 * token-refreshing wrapper; a 200 reply is then parsed, or for a cancel simply taken as success.
 * The parsing and counting need no network and can be run on their own.
 */
#include "app/social/scheduled_posts.h"

#include <fmt/format.h>

#include "app/backend/backend_url.h"
#include "app/backend/token_refresh.h"
#include "app/social/social_rest.h"
#include "app/social/x_client.h"
#include "app/workspaces.h"
#include "base/encoding.h"

namespace tv {
namespace {

// The envelope around the list, there only so that read_reply can read the reply as one record.
struct ScheduledResponse {
  std::vector<ScheduledPost> posts;
};
void read_json(const base::json::Obj& o, ScheduledResponse& out) {
  o.req("posts", out.posts);
}

}  // namespace

// Optional keys leave their std::optional empty when absent; a failed required key fails the whole
// list, not just this entry.
void read_json(const base::json::Obj& o, ScheduledPost& out) {
  o.req("id", out.id);
  o.req("x_account_id", out.x_account_id);
  o.req("text", out.text);
  o.opt("image_keys", out.image_keys);
  o.opt("video_key", out.video_key);
  o.opt("source_clip_uuid", out.source_clip_uuid);
  o.opt("source_video_uuid", out.source_video_uuid);
  o.req("scheduled_at", out.scheduled_at);
  o.req("status", out.status);
  o.opt("posted_url", out.posted_url);
  o.opt("error", out.error);
}

// Statuses outside both groups are left out: one each of "scheduled", "publishing", "failed" and
// "posted" gives (2, 1).
ScheduledCounts count_scheduled(const std::vector<ScheduledPost>& posts) {
  ScheduledCounts counts{0, 0};
  for (const auto& p : posts) {
    if (p.status == "scheduled" || p.status == "publishing")
      ++counts.first;
    else if (is_failed_status(p.status))
      ++counts.second;
  }
  return counts;
}

base::Result<std::vector<ScheduledPost>> parse_scheduled_reply(std::string_view body) {
  auto read = read_reply<ScheduledResponse>(body, "parse x/scheduled response");
  if (!read) return read.error();
  return std::move(read->posts);
}

base::Result<std::string> parse_scheduled_image_reply(std::string_view body) {
  auto parsed = base::json::parse(body);
  // The parser's own message is not passed on; the caller gets only this context.
  if (!parsed) return base::Error("parse scheduled-image response");
  if (!parsed->is_object()) return base::Error("missing url in response");
  auto url = parsed->find("url");
  // An absent url and one of another kind, null included, give the same error. Other keys are
  // ignored.
  if (url == parsed->end() || !url->is_string()) return base::Error("missing url in response");
  return url->get<std::string>();
}

base::Result<std::vector<ScheduledPost>> fetch_scheduled_posts(const Session& session) {
  auto body = call_for_200("GET", workspace_query_url("/api/x/scheduled"), session, std::nullopt,
                           "Couldn't load scheduled posts (HTTP {}).");
  if (!body) return body.error();
  return parse_scheduled_reply(*body);
}

base::Status cancel_scheduled_post(const Session& session, std::string_view post_id) {
  base::json::Writer w(base::json::Style::Compact);
  w.begin_object();
  w.field("id", std::string(post_id)).field("workspace_uuid", current_workspace_id());
  w.end_object();
  // Called directly and not through call_for_200, since the backend's detail must be read from a
  // failed reply's body.
  auto reply = api_request_with_refresh("DELETE", backend_endpoint("/api/x/scheduled"), session,
                                        w.str());
  if (!reply) return reply.error();
  if (reply->status == 200) return base::ok_status();
  if (reply->status == 401) return base::Error(std::string(kSessionExpired));
  const std::string detail = api_error_detail(reply->body);
  if (!detail.empty()) return base::make_error("Couldn't cancel the post: {}", detail);
  return base::make_error("Couldn't cancel the post (HTTP {}).", reply->status);
}

base::Result<std::string> fetch_scheduled_image_url(const Session& session, std::string_view key) {
  // Encoded because a character such as "&" inside the key would otherwise end the parameter
  // early.
  const std::string url = backend_endpoint("/api/x/scheduled-image") + "?key=" + base::percent_encode(key);
  auto reply = api_request_with_refresh("GET", url, session, std::nullopt);
  if (!reply) return reply.error();
  // 404 has its own sentence here, which call_for_200 could not give.
  switch (reply->status) {
    case 200:
      return parse_scheduled_image_reply(reply->body);
    case 401:
      return base::Error(std::string(kSessionExpired));
    case 404:
      return base::Error("Image not found.");
    default:
      return base::make_error("Couldn't load thumbnail (HTTP {}).", reply->status);
  }
}

}  // namespace tv
