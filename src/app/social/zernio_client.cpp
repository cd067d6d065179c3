/*
 * Lists the accounts connected through Zernio, uploads a video and publishes a post that refers to
 * it. publish_clip_to_zernio runs the whole path: it uploads the clip, takes the public address
 * that comes back, builds one target per chosen account and passes both to publish_zernio_post.
 * The two entry points that take an optional session check it before any request; the others need
 * a real one. No state is kept between calls, but the workspace is looked up anew for each
 * publish.
 */
#include "app/social/zernio_client.h"

#include <algorithm>
#include <system_error>

#include "app/backend/backend_url.h"
#include "app/backend/token_refresh.h"
#include "app/social/media_put.h"
#include "app/social/social_rest.h"
#include "app/workspaces.h"
#include "base/unicode.h"

namespace tv {
namespace {

using base::json::Json;

struct ZernioAccountsResponse {
  std::vector<ZernioAccount> accounts;
};
void read_json(const base::json::Obj& o, ZernioAccountsResponse& out) {
  o.req("accounts", out.accounts);
}

base::Error not_signed_in() {
  return base::Error("not signed in");
}

}  // namespace

// Both addresses are required because they serve different steps: the file is sent to upload_url,
// while public_url is what a post carries.
void read_json(const base::json::Obj& o, ZernioUploadTarget& out) {
  o.req("upload_url", out.upload_url);
  o.req("public_url", out.public_url);
  o.opt("headers", out.headers);
}

base::Result<std::vector<ZernioAccount>> parse_zernio_accounts_reply(std::string_view body) {
  auto read = read_reply<ZernioAccountsResponse>(body, "parse zernio accounts response");
  if (!read) return read.error();
  return std::move(read->accounts);
}

base::Result<ZernioUploadTarget> parse_zernio_upload_reply(std::string_view body) {
  auto read = read_reply<ZernioUploadTarget>(body, "parse zernio upload-url response");
  // Filtering happens here, so upload_zernio_media can pass the headers on as they are.
  if (read) keep_sendable(read->headers);
  return read;
}

base::Result<PublishResponse> parse_zernio_publish_reply(std::string_view body) {
  return read_reply<PublishResponse>(body, "parse zernio publish response");
}

// These optional keys are in camel case, unlike the snake case of the publish reply below; the
// spelling has to match the service's exactly.
void read_json(const base::json::Obj& o, ZernioAccount& out) {
  o.req("id", out.id);
  o.req("platform", out.platform);
  o.req("username", out.username);
  o.opt("displayName", out.display_name);
  o.opt("isActive", out.is_active);
}

void read_json(const base::json::Obj& o, PublishResponse& out) {
  o.req("post_id", out.post_id);
  o.req("status", out.status);
}

base::Result<std::vector<ZernioAccount>> fetch_zernio_accounts(const Session& session) {
  auto body = call_for_200("GET", workspace_query_url("/api/zernio/accounts"), session,
                           std::nullopt, "Couldn't load Zernio accounts (HTTP {}).");
  if (!body) return body.error();
  return parse_zernio_accounts_reply(*body);
}

// Asks the backend for an upload target, sends the file there and returns the public address. As
// in upload_x_media, the MIME type in the request and the one sent with the file come from one
// result and must agree.
base::Result<std::string> upload_zernio_media(const Session& session,
                                              const std::filesystem::path& file) {
  const ZernioMediaType type = zernio_media_type(file);
  std::error_code ec;
  // The overload with an error code reports a missing or unreadable file without throwing.
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  // On failure file_size returns the largest uintmax_t, not zero, so the error code decides and 0
  // is announced in place of a huge number.
  const Json ask = {{"filename", type.filename},
                    {"content_type", type.mime},
                    {"size", ec ? std::uintmax_t{0} : size}};
  auto body = call_for_200("POST", backend_endpoint("/api/zernio/upload-url"), session,
                           base::json::to_compact(ask),
                           "Couldn't start the Zernio upload (HTTP {}).");
  if (!body) return body.error();
  auto target = parse_zernio_upload_reply(*body);
  if (!target) return target.error();
  auto put = put_media_file(file, type.mime, {target->upload_url, target->headers},
                            {"could not launch curl for zernio upload", "zernio upload failed: ",
                             "zernio upload failed (HTTP {})."});
  if (!put) return put.error();
  // The address is given out only once the file is stored, so a post cannot point at an upload
  // that failed.
  return std::move(target->public_url);
}

// Statuses are sorted before the body is parsed: 400 and 401 have their own sentences, any other
// status but 200 is reported with its number and body, and only a 200 is read as a
// PublishResponse.
base::Result<PublishResponse> publish_zernio_post(const Session& session,
                                                  std::string_view content,
                                                  const std::optional<std::string>& video_url,
                                                  const std::vector<PublishTarget>& targets) {
  if (targets.empty()) return base::Error("at least one publish target required");
  Json target_list = Json::array();
  for (const auto& t : targets) {
    Json target = {{"platform", t.platform}, {"account_id", t.account_id}};
    // Left out when unset, so the target then carries no text of its own beside the shared
    // content.
    if (t.custom_content) target["custom_content"] = *t.custom_content;
    target_list.push_back(std::move(target));
  }
  Json body = {{"workspace_uuid", current_workspace_id()},
               {"content", std::string(content)},
               {"targets", std::move(target_list)}};
  // A post without a video has no "video_url" member at all, not a null one.
  if (video_url) body["video_url"] = *video_url;
  auto reply = api_request_with_refresh("POST", backend_endpoint("/api/zernio/publish"), session,
                                        base::json::to_compact(body));
  if (!reply) return reply.error();
  // The service's own words reach the user whole, however long.
  if (reply->status == 400) return base::Error("Zernio rejected the post: " + reply->body);
  if (reply->status == 401) return base::Error(std::string(kSessionExpired));
  if (reply->status != 200)
    return base::make_error("Zernio publish failed (HTTP {}): {}", reply->status, reply->body);
  return parse_zernio_publish_reply(reply->body);
}

base::Result<std::vector<ZernioAccount>> load_zernio_accounts(const std::optional<Session>& session) {
  if (!session) return not_signed_in();
  return fetch_zernio_accounts(*session);
}

base::Result<PublishResponse> publish_clip_to_zernio(const std::filesystem::path& clip,
                                                     const std::vector<ZernioAccount>& accounts,
                                                     const std::vector<std::string>& chosen_ids,
                                                     std::string_view text,
                                                     const std::optional<Session>& session) {
  if (!session) return not_signed_in();
  // The upload has to come before publishing, because the post refers to the clip by the address
  // it returns.
  auto public_url = upload_zernio_media(*session, clip);
  if (!public_url) return public_url.error();
  std::vector<PublishTarget> targets;
  // Walking the accounts and not the ids fixes the order and keeps a repeated id from adding a
  // second target: accounts A, B, C with chosen ids C, A, A give targets A, C. If nothing matches,
  // publish_zernio_post turns down the empty list.
  for (const auto& account : accounts) {
    if (std::find(chosen_ids.begin(), chosen_ids.end(), account.id) != chosen_ids.end())
      targets.push_back({account.platform, account.id, std::nullopt});
  }
  return publish_zernio_post(*session, text, *public_url, targets);
}

// The name and the type are worked out separately, both from the path alone; the file is not
// opened.
ZernioMediaType zernio_media_type(const std::filesystem::path& file) {
  std::string name = file.filename().string();
  // A path ending in a slash has an empty file name, and "." or ".." names a directory. The name
  // also goes into a JSON body, which has to be UTF-8.
  if (name.empty() || name == "." || name == ".." || !base::text::is_valid_utf8(name))
    name = "clip.mp4";
  const std::string ext = base::text::to_lower(file_extension(file).value_or("mp4"));
  std::string mime = "video/mp4";
  // An extension not listed here, or none, stays video/mp4. Note that "m4v" is video/x-m4v here
  // but video/mp4 in x_media_type.
  if (ext == "webm") mime = "video/webm";
  else if (ext == "mov") mime = "video/quicktime";
  else if (ext == "m4v") mime = "video/x-m4v";
  else if (ext == "avi") mime = "video/x-msvideo";
  return {std::move(name), std::move(mime)};
}

}  // namespace tv
