#pragma once
// Publishing through Zernio, the service behind the user's other connected
// social accounts: the accounts, video uploads and publishing. Every call
// blocks; run it on the blocking pool.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/backend/signed_put.h"
#include "app/session.h"
#include "base/error.h"
#include "base/json.h"

namespace tv {

struct ZernioAccount {
  std::string id;  // sent as a target's `account_id`
  std::string platform;
  std::string username;
  std::string display_name;  // "displayName"; empty when absent
  bool is_active = false;    // "isActive"; false when absent

  bool operator==(const ZernioAccount&) const = default;
};
void read_json(const base::json::Obj& o, ZernioAccount& out);

// One account a post goes to, optionally with its own text.
struct PublishTarget {
  std::string platform;
  std::string account_id;
  std::optional<std::string> custom_content;
};

struct PublishResponse {
  std::string post_id;
  std::string status;  // as the service reports it

  bool operator==(const PublishResponse&) const = default;
};
void read_json(const base::json::Obj& o, PublishResponse& out);

// The Zernio accounts of the current workspace, in reply order.
base::Result<std::vector<ZernioAccount>> fetch_zernio_accounts(const Session& session);

// Sends one video file to object storage; the result is its public address.
base::Result<std::string> upload_zernio_media(const Session& session,
                                              const std::filesystem::path& file);

// Publishes `content` to every target, in order. Fails before any request
// when there is no target.
base::Result<PublishResponse> publish_zernio_post(const Session& session,
                                                      std::string_view content,
                                                      const std::optional<std::string>& video_url,
                                                      const std::vector<PublishTarget>& targets);

// The share step's account list; "not signed in" without a session.
base::Result<std::vector<ZernioAccount>> load_zernio_accounts(const std::optional<Session>& session);

// Uploads a rendered clip and publishes it to the chosen accounts (in the
// list's order; ids that match no account are dropped).
base::Result<PublishResponse> publish_clip_to_zernio(
    const std::filesystem::path& clip, const std::vector<ZernioAccount>& accounts,
    const std::vector<std::string>& chosen_ids, std::string_view text,
    const std::optional<Session>& session);

// --- pieces, exposed for tests ---

// The readers of 200 replies; each fails with its parse context.
base::Result<std::vector<ZernioAccount>> parse_zernio_accounts_reply(std::string_view body);
struct ZernioUploadTarget {
  std::string upload_url;
  std::string public_url;
  SignedPutHeaders headers;  // what the upload carries as given (keep_sendable)
};
void read_json(const base::json::Obj& o, ZernioUploadTarget& out);
base::Result<ZernioUploadTarget> parse_zernio_upload_reply(std::string_view body);
base::Result<PublishResponse> parse_zernio_publish_reply(std::string_view body);

// What a Zernio upload announces for `file`.
struct ZernioMediaType {
  std::string filename;  // the file's own name, "clip.mp4" when unusable
  std::string mime;
};
ZernioMediaType zernio_media_type(const std::filesystem::path& file);

}  // namespace tv
