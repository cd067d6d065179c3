#pragma once
// The social accounts connected per user, and the web tokens that let the
// browser's connect page act for a user. Kept in memory for the backend's
// run; thread-safe by itself.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/json.h"

namespace localbackend {

class SocialAccounts {
 public:
  // A web token is good once, for this long after it was minted.
  static constexpr std::int64_t kWebTokenSecs = 300;

  static SocialAccounts& get();

  void remember_web_token(const std::string& token, const std::string& email, std::int64_t now);
  // The token's user while it is fresh and unused; `consume` spends it.
  std::optional<std::string> web_token_user(const std::string& token, std::int64_t now, bool consume);

  // {"x": [...], "zernio": [...]} of a user, each account an object.
  base::json::Json lists(const std::string& email) const;
  void set_lists(const std::string& email, base::json::Json lists);
  // Adds an account of `platform` ("x" to the X list, any other to the
  // publishing service's) and gives its username.
  std::string connect(const std::string& email, const std::string& platform, const std::string& workspace);
  // Removes every account of `list` ("x" or "zernio") whose `key` is `id`;
  // false when none was there.
  bool disconnect(const std::string& email, const char* list, const std::string& id);

 private:
  struct WebToken {
    std::string email;
    std::int64_t minted = 0;
    bool used = false;
  };
  mutable std::mutex mu_;
  std::map<std::string, WebToken> tokens_;
  std::map<std::string, base::json::Json> lists_;
  std::uint64_t next_id_ = 1;
};

}  // namespace localbackend
