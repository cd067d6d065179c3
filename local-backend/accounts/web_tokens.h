#pragma once
// The web tokens the application mints for the browser's account pages:
// each acts for its user once, shortly after it was minted. Kept in memory
// for the backend's run; thread-safe by itself.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace localbackend {

class WebTokens {
 public:
  static constexpr std::int64_t kLifetimeSecs = 300;

  static WebTokens& get();
  WebTokens() = default;

  void remember(const std::string& token, const std::string& email, std::int64_t now);
  // The token's user while it is fresh and unused; `consume` spends it.
  std::optional<std::string> user(const std::string& token, std::int64_t now, bool consume);
  // Tokens held; those that lapsed go at the next mint.
  std::size_t kept();

 private:
  struct Entry {
    std::string email;
    std::int64_t minted = 0;
    bool used = false;
  };
  std::mutex mu_;
  std::map<std::string, Entry> tokens_;
};

}  // namespace localbackend
