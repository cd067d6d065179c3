#include "ui/social/repost_services.h"

namespace tv {

std::shared_ptr<const RepostServices> real_repost_services() {
  static const auto services = std::make_shared<const RepostServices>(RepostServices{
      [](const Session&) -> base::Result<std::vector<XAccount>> {
        return base::Error("X accounts are not available in this build");
      },
      [](const Session&) -> base::Result<std::map<std::string, RepostSettings>> {
        return base::Error("repost settings are not available in this build");
      },
      [](const Session&, const std::string&, const RepostSettings&) -> base::Status {
        return base::Error("repost settings are not available in this build");
      }});
  return services;
}

}  // namespace tv
