#include "app/social/drafts.h"

namespace tv {

void read_json(const base::json::Obj& o, Draft& out) {
  o.req("id", out.id);
  o.req("x_account_id", out.x_account_id);
  o.req("text", out.text);
  o.opt("image_keys", out.image_keys);
  o.opt("video_key", out.video_key);
  o.req("created_at", out.created_at);
  o.req("updated_at", out.updated_at);
}

void write_json(base::json::Writer& w, const Draft& d) {
  w.begin_object();
  w.field("id", d.id).field("x_account_id", d.x_account_id).field("text", d.text);
  w.field("image_keys", d.image_keys).field("video_key", d.video_key);
  w.field("created_at", d.created_at).field("updated_at", d.updated_at);
  w.end_object();
}

base::Result<std::vector<Draft>> fetch_drafts(const Session&) {
  return base::Error("drafts are not available in this build");
}

base::Result<Draft> save_draft(const Session&, std::string_view, std::string_view,
                               const std::vector<std::string>&, const std::optional<std::string>&) {
  return base::Error("drafts are not available in this build");
}

base::Status delete_draft(const Session&, std::string_view) {
  return base::Error("drafts are not available in this build");
}

std::vector<Draft> read_drafts_cache() {
  return {};
}
void write_drafts_cache(const std::vector<Draft>&) {}

std::vector<XAccount> read_accounts_cache() {
  return {};
}
void write_accounts_cache(const std::vector<XAccount>&) {}

std::optional<std::filesystem::path> posts_cache_dir() {
  return std::nullopt;
}

}  // namespace tv
