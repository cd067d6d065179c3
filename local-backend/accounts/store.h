#pragma once
// The backend's persistent state: accounts, devices, tokens, pending sign-in
// links and recorded cloud deletions, one JSON file each in the state folder.
// Every change is written at once through the atomic writer. Not thread-safe
// by itself: the server holds one lock around each request's use of it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace localbackend {

using Json = base::json::Json;

struct TokenPair {
  std::string device_token;
  std::string refresh_token;
  std::int64_t device_expires_unix = 0;
  std::int64_t refresh_expires_unix = 0;
};

struct SignInLink {
  std::string claim_code;
  std::string link_token;
  std::string email;
  std::string via;  // "magic-link" or "google"
  std::int64_t created_unix = 0;
};

struct AuthorisedDevice {
  std::string device_id;
  std::string email;
};

enum class RefreshOutcome { Ok, Unknown, Used, Expired, Revoked, WrongDevice };

class Store {
 public:
  static constexpr std::int64_t kDeviceTokenSecs = 3600;
  static constexpr std::int64_t kRefreshTokenSecs = 30 * 24 * 3600;
  static constexpr std::int64_t kSignInLinkSecs = 15 * 60;
  static constexpr std::size_t kKeptDeletions = 1000;

  explicit Store(std::filesystem::path dir);

  SignInLink create_sign_in_link(const std::string& email, const std::string& via);
  std::optional<SignInLink> find_link_by_token(const std::string& link_token) const;
  // Links not yet claimed and not expired, newest first.
  std::vector<SignInLink> pending_links() const;

  // Consumes a claim code: the account and device are created or updated and
  // a first token pair issued. Nothing for an unknown, used or expired code.
  std::optional<std::pair<std::string, TokenPair>> claim(const std::string& code,
                                                         const Json& device_info);
  // A device for `email` with a fresh pair, without any link (tests).
  std::pair<std::string, TokenPair> sign_in_directly(const std::string& email,
                                                     const Json& device_info);

  // Rotates: the presented refresh token is spent, a new pair returned.
  RefreshOutcome refresh(const std::string& refresh_token, const std::string& hardware_uuid,
                         TokenPair& out);
  // Ends the sign-in of a refresh token (spent or not): every device and
  // refresh token it issued is refused from now on. The device's other
  // sign-ins (another home on the same machine) go on.
  bool revoke_sign_in(const std::string& refresh_token, const std::string& hardware_uuid);

  std::optional<AuthorisedDevice> authorise(const std::string& device_token,
                                            const std::string& hardware_uuid) const;
  // The sign-in a device token belongs to: every token its refreshes issue
  // shares it. Two homes on one machine are one device but two sign-ins.
  std::optional<std::string> session_of(const std::string& device_token) const;

  // Keeps the last kKeptDeletions.
  void record_sync_deletion(const std::string& email, const Json& request);
  Json sync_deletions() const { return deletions_; }
  // The sign-in links and the device and refresh tokens held.
  std::size_t links_kept() const { return links_.size(); }
  std::size_t tokens_kept() const { return tokens_["device_tokens"].size() + tokens_["refresh_tokens"].size(); }

  // The object list a test set for one account's workspace, each
  // {"relpath", "size"}, in place of the object store's; nothing when unset.
  std::optional<Json> sync_objects_override(const std::string& email,
                                            const std::string& workspace) const;
  void set_sync_objects(const std::string& email, const std::string& workspace, Json objects);

 private:
  TokenPair issue_pair(const std::string& device_id, const std::string& session);
  void forget_lapsed_tokens();
  std::string upsert_device(const std::string& email, const Json& device_info);
  Json load(const char* name, Json fallback);
  void save(const char* name, const Json& value);
  std::int64_t now() const;

  std::filesystem::path dir_;
  Json accounts_;   // email -> {created_at}
  Json devices_;    // device id -> {email, hardware_uuid, device_name, os, app_version, revoked}
  // {device_tokens: {token -> {...}}, refresh_tokens: {token -> {...}}}; each
  // names its device and sign-in ("session"), and is "revoked" once that
  // sign-in logged out.
  Json tokens_;
  Json links_;      // claim code -> {link_token, email, via, created_unix, used}
  Json deletions_;  // [{email, workspace_uuid, prefixes, at}]
  Json sync_objects_ = Json::object();  // email -> workspace -> [objects]
};

// "2025-06-01T12:00:00.000Z", the form the client parses.
std::string expiry_text(std::int64_t unix_secs);

// A random token: prefix followed by 64 hex digits.
std::string random_token(std::string_view prefix);

}  // namespace localbackend
