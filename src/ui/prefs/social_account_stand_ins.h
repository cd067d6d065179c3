#pragma once
// Stand-ins for the connected-account lists of the social publishing module,
// which is not built yet. When it lands, its own definitions (same names and
// shapes) replace this file and the two functions.

#include <optional>
#include <string>
#include <vector>

#include "app/session.h"
#include "base/error.h"

namespace tv {

// One X account connected to the current workspace.
struct XAccount {
  std::string id;
  std::string x_username;
  std::optional<std::string> x_name;
  std::optional<std::string> profile_image_url;
  bool operator==(const XAccount&) const = default;
};

// One account on another platform, connected through the publishing service.
struct ZernioAccount {
  std::string id;
  std::string platform;
  std::string username;
  std::string display_name;  // empty when absent
  bool is_active = false;
  bool operator==(const ZernioAccount&) const = default;
};

// (Stand-ins: fail, so the lists keep what they hold.)
base::Result<std::vector<XAccount>> fetch_x_accounts(const Session& session);
base::Result<std::vector<ZernioAccount>> fetch_zernio_accounts(const Session& session);

}  // namespace tv
