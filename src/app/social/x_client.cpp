#include "app/social/x_client.h"

namespace tv {

void read_json(const base::json::Obj& o, XAccount& out) {
  o.req("id", out.id);
  o.req("x_username", out.x_username);
  o.opt("x_name", out.x_name);
  o.opt("profile_image_url", out.profile_image_url);
}

void write_json(base::json::Writer& w, const XAccount& a) {
  w.begin_object();
  w.field("id", a.id).field("x_username", a.x_username);
  w.field("x_name", a.x_name).field("profile_image_url", a.profile_image_url);
  w.end_object();
}

base::Result<std::string> post_to_x(const Session&, std::string_view, std::string_view,
                                    const std::vector<std::string>&,
                                    const std::optional<std::string>&,
                                    const std::optional<std::string>&) {
  return base::Error("not built yet");
}

base::Status schedule_x_post(const Session&, std::string_view, std::string_view,
                             std::string_view, const std::vector<std::string>&,
                             const std::optional<std::string>&, const std::optional<PostSource>&,
                             const std::optional<std::string>&) {
  return base::Error("not built yet");
}

base::Result<std::vector<XAccount>> fetch_x_accounts(const Session&) {
  return base::Error("not built yet");
}

base::Result<std::string> upload_x_media(const Session&, const std::filesystem::path&) {
  return base::Error("not built yet");
}

std::string api_error_detail(std::string_view) {
  return {};
}

XMediaType x_media_type(const std::filesystem::path&) {
  return {"jpg", "image/jpeg"};
}

}  // namespace tv
