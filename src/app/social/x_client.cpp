/*
 * Builds the JSON requests that post or schedule to X, list its accounts and upload media, and
 * turns the replies into values or sentences for the user. Media goes first: upload_x_media
 * returns a storage key, which the caller then hands to post_to_x or schedule_x_post. Those two
 * word a bad status through publish_error, while the account list and the upload request leave the
 * status check to call_for_200. The parse functions work on the reply text alone, so they can be
 * run without a session.
 */
#include "app/social/x_client.h"

#include <fmt/format.h>

#include "app/backend/backend_url.h"
#include "app/backend/token_refresh.h"
#include "app/social/media_put.h"
#include "app/social/social_rest.h"
#include "app/workspaces.h"
#include "base/unicode.h"

namespace tv {
namespace {

using base::json::Json;

// Limits the "detail" text in api_error_detail; the "error" text there is not held to it.
constexpr std::size_t kDetailChars = 180;
// Limits the raw body that publish_error shows when the reply has no readable detail, so a long
// error page does not flood the message.
constexpr std::size_t kPageChars = 800;

struct AccountsResponse {
  std::vector<XAccount> accounts;
};
void read_json(const base::json::Obj& o, AccountsResponse& out) {
  o.req("accounts", out.accounts);
}

struct PostResponse {
  std::string url;
};
void read_json(const base::json::Obj& o, PostResponse& out) {
  o.req("url", out.url);
}


// How a post or schedule call words the statuses other than 200.
struct PublishTexts {
  std::string_view path;
  std::string_view bad_request;
  std::string_view unavailable;
};
constexpr PublishTexts kPostTexts{"/api/x/post", "The post is missing its text.",
                                  "The posting service is unavailable — try again in a moment."};
constexpr PublishTexts kScheduleTexts{
    "/api/x/schedule", "Check the post text and the scheduled time.",
    "The scheduling service is unavailable — try again in a moment."};

// Fixed sentences cover 400, 401 and 404. Other statuses try the reply's own detail, then its raw
// body, then just the status and path. Callers must deal with 200 first, since it would be worded
// as an error here too.
base::Error publish_error(const ApiResponse& reply, const PublishTexts& texts) {
  switch (reply.status) {
    case 400:
      return base::Error(std::string(texts.bad_request));
    case 401:
      return base::Error(std::string(kSessionExpired));
    case 404:
      // The marker is looked for in the raw text, so it counts wherever it stands and the body
      // need not be valid JSON. A 404 without it is put down to the service being unavailable.
      if (reply.body.find("account_not_found") != std::string::npos)
        return base::Error("That X account is no longer connected.");
      return base::Error(std::string(texts.unavailable));
    default:
      break;
  }
  std::string detail = api_error_detail(reply.body);
  // Reached for a body that is not a JSON object, and also for one whose "detail" is an empty
  // string.
  if (detail.empty()) detail = base::text::take_chars(base::text::trim(reply.body), kPageChars);
  // Trimming comes first, so a body of only white space counts as empty too: a 502 from a post
  // then reads "HTTP 502 from /api/x/post (empty body)."
  if (detail.empty())
    return base::make_error("HTTP {} from {} (empty body).", reply.status, texts.path);
  // The detail goes in as an argument, not as part of the format, so braces in it are plain text.
  // A 500 with {"detail":"boom"} gives "HTTP 500: boom".
  return base::make_error("HTTP {}: {}", reply.status, detail);
}

// The post and schedule bodies share their media and quote members.
void add_media(Json& body, const std::vector<std::string>& image_keys,
               const std::optional<std::string>& video_key,
               const std::optional<std::string>& quote_tweet_id) {
  // Members without a value are left out of the body, not sent as null or an empty list. The two
  // optionals are tested for presence only, so a present but empty string is still sent.
  if (!image_keys.empty()) body["image_keys"] = image_keys;
  if (video_key) body["video_key"] = *video_key;
  if (quote_tweet_id) body["quote_tweet_id"] = *quote_tweet_id;
}

}  // namespace

void read_json(const base::json::Obj& o, XUploadTarget& out) {
  o.req("url", out.url);
  o.req("key", out.key);
  o.opt("headers", out.headers);
}

base::Result<std::vector<XAccount>> parse_x_accounts_reply(std::string_view body) {
  auto read = read_reply<AccountsResponse>(body, "parse x/accounts response");
  if (!read) return read.error();
  // The move is needed because a member of a local is not moved on return by itself; without it
  // the list would be copied.
  return std::move(read->accounts);
}

base::Result<std::string> parse_x_post_reply(std::string_view body) {
  auto read = read_reply<PostResponse>(body, "parse x/post response");
  if (!read) return read.error();
  return std::move(read->url);
}

base::Result<XUploadTarget> parse_x_upload_reply(std::string_view body) {
  auto read = read_reply<XUploadTarget>(body, "parse upload-url response");
  // Only a successful read has headers to filter; a parse error passes through unchanged.
  if (read) keep_sendable(read->headers);
  return read;
}

void read_json(const base::json::Obj& o, XAccount& out) {
  o.req("id", out.id);
  o.req("x_username", out.x_username);
  o.opt("x_name", out.x_name);
  o.opt("profile_image_url", out.profile_image_url);
}

// The key names must stay the same as those read_json above looks for.
void write_json(base::json::Writer& w, const XAccount& a) {
  w.begin_object();
  w.field("id", a.id).field("x_username", a.x_username);
  w.field("x_name", a.x_name).field("profile_image_url", a.profile_image_url);
  w.end_object();
}

base::Result<std::string> post_to_x(const Session& session, std::string_view x_account_id,
                                    std::string_view text,
                                    const std::vector<std::string>& image_keys,
                                    const std::optional<std::string>& video_key,
                                    const std::optional<std::string>& quote_tweet_id) {
  Json body = {{"x_account_id", std::string(x_account_id)}, {"text", std::string(text)}};
  add_media(body, image_keys, video_key, quote_tweet_id);
  auto reply = api_request_with_refresh("POST", backend_endpoint(kPostTexts.path), session,
                                        base::json::to_compact(body));
  // With no reply at all there is no status to word, so the request's own error is passed on;
  // publish_error needs a reply.
  if (!reply) return reply.error();
  if (reply->status != 200) return publish_error(*reply, kPostTexts);
  return parse_x_post_reply(reply->body);
}

base::Status schedule_x_post(const Session& session, std::string_view x_account_id,
                             std::string_view text, std::string_view scheduled_at,
                             const std::vector<std::string>& image_keys,
                             const std::optional<std::string>& video_key,
                             const std::optional<PostSource>& source,
                             const std::optional<std::string>& quote_tweet_id) {
  // The workspace is taken at the moment of the call. The body of post_to_x names no workspace,
  // only the account.
  Json body = {{"workspace_uuid", current_workspace_id()},
               {"x_account_id", std::string(x_account_id)},
               {"text", std::string(text)},
               {"scheduled_at", std::string(scheduled_at)}};
  add_media(body, image_keys, video_key, quote_tweet_id);
  // Both ids go out together or not at all, as PostSource holds the pair.
  if (source) {
    body["source_video_uuid"] = source->video_uuid;
    body["source_clip_uuid"] = source->clip_uuid;
  }
  auto reply = api_request_with_refresh("POST", backend_endpoint(kScheduleTexts.path), session,
                                        base::json::to_compact(body));
  if (!reply) return reply.error();
  if (reply->status != 200) return publish_error(*reply, kScheduleTexts);
  return base::ok_status();
}

base::Result<std::vector<XAccount>> fetch_x_accounts(const Session& session) {
  auto body = call_for_200("GET", workspace_query_url("/api/x/accounts"), session, std::nullopt,
                           "Couldn't load X accounts (HTTP {}).");
  if (!body) return body.error();
  return parse_x_accounts_reply(*body);
}

// Takes two requests: the backend hands out an upload target, then the file itself goes to that
// target's address. The MIME type announced in the first is the one sent with the file in the
// second, so both must come from the same x_media_type result.
base::Result<std::string> upload_x_media(const Session& session,
                                         const std::filesystem::path& file) {
  const XMediaType type = x_media_type(file);
  const Json ask = {{"content_type", type.mime}, {"ext", type.ext}};
  auto body = call_for_200("POST", backend_endpoint("/api/x/upload-url"), session,
                           base::json::to_compact(ask), "Couldn't start the upload (HTTP {}).");
  if (!body) return body.error();
  auto target = parse_x_upload_reply(*body);
  if (!target) return target.error();
  auto put = put_media_file(file, type.mime, {target->url, target->headers},
                            {"could not launch curl for upload", "upload failed: ",
                             "upload to storage failed (HTTP {})."});
  // The key is returned only after the file has been stored, so a failed upload leaves the caller
  // nothing to post with.
  if (!put) return put.error();
  return std::move(target->key);
}

std::string api_error_detail(std::string_view body) {
  auto parsed = base::json::parse(body);
  // Text that does not parse, and JSON that is an array or a bare value, both give an empty
  // detail.
  if (!parsed || !parsed->is_object()) return {};
  // A "detail" that is not a string, such as a list of validation errors, is passed over and
  // "error" is tried. A string wins even when empty, and then "error" is not looked at.
  if (auto d = parsed->find("detail"); d != parsed->end() && d->is_string())
    return std::string(base::text::take_chars(d->get_ref<const std::string&>(), kDetailChars));
  if (auto e = parsed->find("error"); e != parsed->end() && e->is_string())
    return e->get<std::string>();
  return {};
}

// The extension is lower-cased before it is compared, so "Clip.M4V" gives "m4v" with video/mp4,
// and a name without an extension gives "jpg" with image/jpeg.
XMediaType x_media_type(const std::filesystem::path& file) {
  std::string ext = base::text::to_lower(file_extension(file).value_or("jpg"));
  std::string mime = "image/jpeg";
  // An extension outside this chain keeps image/jpeg, which is how "jpg" and "jpeg" get their
  // type.
  if (ext == "webp") mime = "image/webp";
  else if (ext == "png") mime = "image/png";
  else if (ext == "gif") mime = "image/gif";
  else if (ext == "webm") mime = "video/webm";
  else if (ext == "mp4" || ext == "m4v") mime = "video/mp4";
  else if (ext == "mov") mime = "video/quicktime";
  return {std::move(ext), std::move(mime)};
}

}  // namespace tv
