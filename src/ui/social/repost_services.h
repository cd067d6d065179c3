#pragma once
// What the repost settings dialog asks of the backend. Each call blocks and
// runs on the blocking pool; its error text is shown to the user unchanged.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/session.h"
#include "base/error.h"
#include "app/social/repost_settings.h"
#include "app/social/x_client.h"

namespace tv {

struct RepostServices {
  std::function<base::Result<std::vector<XAccount>>(const Session&)> fetch_accounts;
  std::function<base::Result<std::map<std::string, RepostSettings>>(const Session&)> fetch_settings;
  std::function<base::Status(const Session&, const std::string& account_id, const RepostSettings&)>
      save_settings;
};
std::shared_ptr<const RepostServices> real_repost_services();

}  // namespace tv
