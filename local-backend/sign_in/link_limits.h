#pragma once
// How often sign-in links may be asked for: per address, so that nobody can
// fill a teammate's inbox, and per peer, so that one machine cannot make the
// relay mail the whole allow-list or fill this table with made-up
// addresses. Each is a bucket that refills over time; a request that finds
// either empty is dropped, and its asker is answered as any other (the
// answer reveals nothing). The table holds at most `kMaxKeys` addresses and
// peers: a full bucket is the same as none and is forgotten first; when
// every one is in use, a new address or peer waits until one is.
// Thread-safe by itself.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace localbackend {

class LinkRequestLimits {
 public:
  struct Bucket {
    std::int64_t size;       // requests allowed at once
    std::int64_t refill_ms;  // one more request allowed after this long
  };
  static constexpr Bucket kPerAddress{5, 3 * 60 * 1000};
  static constexpr Bucket kPerPeer{30, 20 * 1000};
  static constexpr std::size_t kMaxKeys = 10000;

  // Counts the request when both of its buckets have room; false otherwise.
  // The address is compared without case, as the allow-list does.
  bool take(const std::string& address, const std::string& peer, std::int64_t now_ms);
  std::size_t keys() const;

 private:
  // Each request adds its bucket's refill time to the debt, which time
  // pays back; a request fits while the debt stays within the bucket.
  struct Level {
    std::int64_t debt_ms = 0;
    std::int64_t at_ms = 0;
  };
  // `key`'s level now; nothing when the table is full of levels in use.
  Level* level(const std::string& key, std::int64_t now_ms);
  void forget_refilled(std::int64_t now_ms);

  mutable std::mutex mu_;
  std::map<std::string, Level> levels_;  // "a:<address>" or "p:<peer>"
};

}  // namespace localbackend
