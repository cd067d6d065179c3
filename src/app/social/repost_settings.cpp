#include "app/social/repost_settings.h"

namespace tv {

base::Result<RepostSettingsMap> fetch_repost_settings(const Session&) {
  return base::Error("not built yet");
}

base::Status save_repost_settings(const Session&, std::string_view, const RepostSettings&) {
  return base::Error("not built yet");
}

base::Result<RepostSettingsMap> parse_repost_settings_reply(std::string_view) {
  return base::Error("parse repost-settings response");
}

std::string repost_settings_body(std::string_view, std::string_view, const RepostSettings&) {
  return "{}";
}

}  // namespace tv
