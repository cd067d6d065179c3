/*
 * Maps each minted token to its user's email and minting time under one mutex; callers pass in the
 * current time, so remember and user must be given the same clock.
 */
#include "accounts/web_tokens.h"

namespace localbackend {

WebTokens& WebTokens::get() {
  static WebTokens tokens;
  return tokens;
}

void WebTokens::remember(const std::string& token, const std::string& email, std::int64_t now) {
  std::lock_guard lk(mu_);
  // Lapsed ones act for nobody; kept, every mint would add one for good.
  std::erase_if(tokens_, [&](const auto& entry) { return now - entry.second.minted > kLifetimeSecs; });
  tokens_[token] = {email, now, false};
}

std::optional<std::string> WebTokens::user(const std::string& token, std::int64_t now, bool consume) {
  std::lock_guard lk(mu_);
  auto it = tokens_.find(token);
  // A token minted at 1000 still answers at 1300 and is refused at 1301.
  if (it == tokens_.end() || it->second.used || now - it->second.minted > kLifetimeSecs) return std::nullopt;
  if (consume) it->second.used = true;
  return it->second.email;
}

std::size_t WebTokens::kept() {
  std::lock_guard lk(mu_);
  return tokens_.size();
}

}  // namespace localbackend
