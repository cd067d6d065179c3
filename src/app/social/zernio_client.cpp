#include "app/social/zernio_client.h"

namespace tv {

void read_json(const base::json::Obj& o, ZernioAccount& out) {
  o.req("id", out.id);
  o.req("platform", out.platform);
  o.req("username", out.username);
  o.opt("displayName", out.display_name);
  o.opt("isActive", out.is_active);
}

base::Result<std::vector<ZernioAccount>> fetch_zernio_accounts(const Session&) {
  return base::Error("not built yet");
}

base::Result<std::string> upload_zernio_media(const Session&, const std::filesystem::path&) {
  return base::Error("not built yet");
}

base::Result<PublishResponse> publish_zernio_post(const Session&, std::string_view,
                                                  const std::optional<std::string>&,
                                                  const std::vector<PublishTarget>&) {
  return base::Error("not built yet");
}

base::Result<std::vector<ZernioAccount>> load_zernio_accounts(const std::optional<Session>&) {
  return base::Error("not built yet");
}

base::Result<PublishResponse> publish_clip_to_zernio(const std::filesystem::path&,
                                                     const std::vector<ZernioAccount>&,
                                                     const std::vector<std::string>&,
                                                     std::string_view,
                                                     const std::optional<Session>&) {
  return base::Error("not built yet");
}

ZernioMediaType zernio_media_type(const std::filesystem::path&) {
  return {"clip.mp4", "video/mp4"};
}

}  // namespace tv
