#pragma once
// The X client's records as the repost screens use them, until the clients
// land with their own definitions (same names and fields).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tv {

struct XAccount {
  std::string id;
  std::string x_username;
  std::optional<std::string> x_name;
  std::optional<std::string> profile_image_url;
  bool operator==(const XAccount&) const = default;
};

struct CrossAccountRule {
  std::string account_id;
  std::int64_t repost_after_minutes = 0;
  std::int64_t unrepost_after_minutes = 0;
  bool operator==(const CrossAccountRule&) const = default;
};

struct RepostSettings {
  bool enabled = false;
  std::int64_t repost_after_minutes = 0;
  std::int64_t unrepost_after_minutes = 0;
  std::vector<CrossAccountRule> cross_repost_accounts;
  bool operator==(const RepostSettings&) const = default;
};

}  // namespace tv
