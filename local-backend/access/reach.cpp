/*
 * Reduces an IPv4-mapped peer address to its IPv4 part before the shared loopback test; an empty
 * address or the name "localhost" is refused first.
 */
#include "access/reach.h"

#include "deployment/deployment_options.h"

namespace localbackend {

bool is_loopback_peer(std::string_view remote_addr) {
  if (remote_addr == "localhost" || remote_addr.empty()) return false;
  constexpr std::string_view kMapped = "::ffff:";
  if (remote_addr.size() > kMapped.size() &&
      std::string_view(remote_addr.substr(0, kMapped.size())) == kMapped &&
      remote_addr.find('.') != std::string_view::npos)
    remote_addr.remove_prefix(kMapped.size());
  return is_loopback_address(remote_addr);
}

}  // namespace localbackend
