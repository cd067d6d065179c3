/*
 * Keeps two maps in memory behind one mutex: web tokens to the user they were minted for, and
 * users to their two account lists. A token is remembered first, looked up without being spent,
 * and spent by a later lookup whose email then goes to connect(). Lists are handed out as copies,
 * so callers never hold a reference into the maps.
 */
#include "social_accounts.h"

#include <fmt/format.h>

namespace localbackend {

using Json = base::json::Json;

namespace {

Json empty_lists() {
  return Json{{"x", Json::array()}, {"zernio", Json::array()}};
}

}  // namespace

SocialAccounts& SocialAccounts::get() {
  static SocialAccounts accounts;
  return accounts;
}

void SocialAccounts::remember_web_token(const std::string& token, const std::string& email, std::int64_t now) {
  std::lock_guard lk(mu_);
  tokens_[token] = {email, now, false};
}

std::optional<std::string> SocialAccounts::web_token_user(const std::string& token, std::int64_t now,
                                                          bool consume) {
  std::lock_guard lk(mu_);
  auto it = tokens_.find(token);
  // The limit itself still counts: a token minted at 1000 works at 1300 and is refused at 1301.
  if (it == tokens_.end() || it->second.used || now - it->second.minted > kWebTokenSecs) return std::nullopt;
  // Tested and marked under the same lock, so two requests with one token cannot both succeed.
  if (consume) it->second.used = true;
  return it->second.email;
}

Json SocialAccounts::lists(const std::string& email) const {
  std::lock_guard lk(mu_);
  auto it = lists_.find(email);
  return it == lists_.end() ? empty_lists() : it->second;
}

void SocialAccounts::set_lists(const std::string& email, Json lists) {
  // Starts from empty lists, so both keys exist whatever was passed; a missing or non-array list
  // replaces the stored one with an empty one.
  Json tidy = empty_lists();
  for (const char* key : {"x", "zernio"})
    if (lists.contains(key) && lists[key].is_array()) tidy[key] = lists[key];
  std::lock_guard lk(mu_);
  lists_[email] = std::move(tidy);
}

std::string SocialAccounts::connect(const std::string& email, const std::string& platform,
                                    const std::string& workspace) {
  std::lock_guard lk(mu_);
  auto [it, fresh] = lists_.try_emplace(email, empty_lists());
  // One counter serves every user and platform, so ids do not repeat: "x" first gives "x-1" and
  // "x_user1", then "forum" gives "z-2" and "forum_user2".
  const std::uint64_t n = next_id_++;
  const std::string username = fmt::format("{}_user{}", platform, n);
  if (platform == "x") {
    it->second["x"].push_back(
        Json{{"id", fmt::format("x-{}", n)}, {"x_username", username}, {"x_name", "Connected account"},
             {"workspace_uuid", workspace}});
  } else {
    it->second["zernio"].push_back(Json{{"id", fmt::format("z-{}", n)},
                                        {"platform", platform},
                                        {"username", username},
                                        {"displayName", "Connected account"},
                                        {"isActive", true},
                                        {"workspace_uuid", workspace}});
  }
  return username;
}

bool SocialAccounts::disconnect(const std::string& email, const char* list, const std::string& id) {
  std::lock_guard lk(mu_);
  auto it = lists_.find(email);
  if (it == lists_.end()) return false;
  Json& accounts = it->second[list];
  Json kept = Json::array();
  bool removed = false;
  for (const Json& a : accounts) {
    // Entries that are not objects or have no id are kept, since set_lists() does not check the
    // elements.
    if (a.is_object() && a.contains("id") && a["id"] == id)
      removed = true;
    else
      kept.push_back(a);
  }
  accounts = std::move(kept);
  return removed;
}

}  // namespace localbackend
