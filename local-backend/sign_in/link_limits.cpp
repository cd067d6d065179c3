#include "sign_in/link_limits.h"

#include <algorithm>

#include "base/unicode.h"

namespace localbackend {

void LinkRequestLimits::forget_refilled(std::int64_t now_ms) {
  std::erase_if(levels_, [&](const auto& entry) { return entry.second.debt_ms <= now_ms - entry.second.at_ms; });
}

LinkRequestLimits::Level* LinkRequestLimits::level(const std::string& key, std::int64_t now_ms) {
  auto it = levels_.find(key);
  if (it == levels_.end()) {
    if (levels_.size() >= kMaxKeys) forget_refilled(now_ms);
    if (levels_.size() >= kMaxKeys) return nullptr;
    it = levels_.emplace(key, Level{0, now_ms}).first;
  }
  Level& l = it->second;
  l.debt_ms = std::max<std::int64_t>(0, l.debt_ms - std::max<std::int64_t>(0, now_ms - l.at_ms));
  l.at_ms = std::max(l.at_ms, now_ms);
  return &l;
}

namespace {

bool fits(const LinkRequestLimits::Bucket& bucket, std::int64_t debt_ms) {
  return debt_ms + bucket.refill_ms <= bucket.size * bucket.refill_ms;
}

}  // namespace

bool LinkRequestLimits::take(const std::string& address, const std::string& peer, std::int64_t now_ms) {
  std::lock_guard lock(mu_);
  // The peer first: a machine over its limit spends no address's allowance,
  // so that it cannot lock a teammate out by asking in their name.
  Level* by_peer = level("p:" + peer, now_ms);
  if (!by_peer || !fits(kPerPeer, by_peer->debt_ms)) return false;
  by_peer->debt_ms += kPerPeer.refill_ms;
  // Level pointers stay valid: std::map does not move its elements.
  Level* by_address = level("a:" + base::text::to_lower(address), now_ms);
  if (!by_address || !fits(kPerAddress, by_address->debt_ms)) return false;
  by_address->debt_ms += kPerAddress.refill_ms;
  return true;
}

std::size_t LinkRequestLimits::keys() const {
  std::lock_guard lock(mu_);
  return levels_.size();
}

}  // namespace localbackend
