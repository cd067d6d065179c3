#pragma once
// Publishing to X through the backend: posts, schedules, the connected
// accounts and media uploads. Every call blocks (run it on the blocking pool)
// and turns each reply other than HTTP 200 into a short sentence for the user.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/backend/signed_put.h"
#include "app/session.h"
#include "base/error.h"
#include "base/json.h"

namespace tv {

// One X account connected to the current workspace.
struct XAccount {
  std::string id;  // sent as `x_account_id`
  std::string x_username;
  std::optional<std::string> x_name;
  std::optional<std::string> profile_image_url;

  bool operator==(const XAccount&) const = default;
};
void read_json(const base::json::Obj& o, XAccount& out);
// All four keys in order, the optional ones as null when absent (the cache).
void write_json(base::json::Writer& w, const XAccount& a);

// The source of a scheduled post: a video and one of its clips.
struct PostSource {
  std::string video_uuid;
  std::string clip_uuid;
  bool operator==(const PostSource&) const = default;
};

// Publishes at once; the result is the post's address.
base::Result<std::string> post_to_x(const Session& session, std::string_view x_account_id,
                                    std::string_view text,
                                    const std::vector<std::string>& image_keys,
                                    const std::optional<std::string>& video_key,
                                    const std::optional<std::string>& quote_tweet_id);

// Queues a post for `scheduled_at` (passed on as given).
base::Status schedule_x_post(const Session& session, std::string_view x_account_id,
                             std::string_view text, std::string_view scheduled_at,
                             const std::vector<std::string>& image_keys,
                             const std::optional<std::string>& video_key,
                             const std::optional<PostSource>& source,
                             const std::optional<std::string>& quote_tweet_id);

// The X accounts of the current workspace, in reply order.
base::Result<std::vector<XAccount>> fetch_x_accounts(const Session& session);

// Sends one image or video file to object storage; the result is the storage
// key a post refers to.
base::Result<std::string> upload_x_media(const Session& session, const std::filesystem::path& file);

// The readable detail of an error reply: a JSON object's "detail" string cut
// to 180 characters, else its "error" string whole, else empty.
std::string api_error_detail(std::string_view body);

// --- pieces, exposed for tests ---

// The readers of 200 replies; each fails with its parse context.
base::Result<std::vector<XAccount>> parse_x_accounts_reply(std::string_view body);
base::Result<std::string> parse_x_post_reply(std::string_view body);  // the post's address
struct XUploadTarget {
  std::string url;           // where the file goes
  std::string key;           // what a post refers to
  SignedPutHeaders headers;  // what the upload carries as given (keep_sendable)
};
void read_json(const base::json::Obj& o, XUploadTarget& out);
base::Result<XUploadTarget> parse_x_upload_reply(std::string_view body);

// What an X upload announces for `file`: the lower-cased extension ("jpg"
// when the name has none) and the MIME type.
struct XMediaType {
  std::string ext;
  std::string mime;
};
XMediaType x_media_type(const std::filesystem::path& file);

}  // namespace tv
