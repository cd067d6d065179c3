/*
 * Builds, once on first use, the shared table that binds the dialog's three backend calls to the
 * real client functions.
 */
#include "ui/social/repost_services.h"

namespace tv {

std::shared_ptr<const RepostServices> real_repost_services() {
  static const auto services = std::make_shared<const RepostServices>(RepostServices{
      fetch_x_accounts, fetch_repost_settings,
      [](const Session& session, const std::string& account_id, const RepostSettings& settings) {
        return save_repost_settings(session, account_id, settings);
      }});
  return services;
}

}  // namespace tv
