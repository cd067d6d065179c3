#pragma once
// The auto-repost settings of the workspace's X accounts, stored by the
// backend. Both calls block; run them on the blocking pool.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "base/error.h"
#include "base/json.h"

namespace tv {

// Another of the user's X accounts that reposts too, with its own timing.
struct CrossAccountRule {
  std::string account_id;
  std::int64_t repost_after_minutes = 0;
  std::int64_t unrepost_after_minutes = 0;  // 0 keeps the repost

  bool operator==(const CrossAccountRule&) const = default;
};

struct RepostSettings {
  bool enabled = false;
  std::int64_t repost_after_minutes = 0;
  std::int64_t unrepost_after_minutes = 0;  // 0 keeps the repost
  std::vector<CrossAccountRule> cross_repost_accounts;

  bool operator==(const RepostSettings&) const = default;
};

// By X account id; an account without an entry has none stored.
using RepostSettingsMap = std::map<std::string, RepostSettings>;

base::Result<RepostSettingsMap> fetch_repost_settings(const Session& session);

base::Status save_repost_settings(const Session& session, std::string_view x_account_id,
                                  const RepostSettings& settings);

// --- pieces, exposed for tests ---

// The reply of a fetch; error "parse repost-settings response".
base::Result<RepostSettingsMap> parse_repost_settings_reply(std::string_view body);

// The body of a save, compact, keys sorted.
std::string repost_settings_body(std::string_view workspace_uuid, std::string_view x_account_id,
                                 const RepostSettings& settings);

}  // namespace tv
