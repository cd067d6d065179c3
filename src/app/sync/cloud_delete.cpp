#include "app/sync/cloud_delete.h"

#include "app/backend/backend_url.h"
#include "app/backend/token_refresh.h"
#include "app/session.h"
#include "base/json.h"
#include "base/log.h"

namespace tv {
namespace {

// The prefixes as a list of quoted texts: ["a/", "b/"].
std::string debug_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += base::json::quote(items[i]);
  }
  return out + "]";
}

}  // namespace

void delete_cloud_prefixes(std::string workspace_id, std::vector<std::string> prefixes) {
  auto session = load_session();
  if (!session) return;
  base::json::Writer body(base::json::Style::Compact);
  body.begin_object()
      .field("prefixes", prefixes)
      .field("workspace_uuid", workspace_id)
      .end_object();
  auto resp = api_request_with_refresh("POST", backend_endpoint("/api/sync/delete-prefix"),
                                       *session, body.str());
  if (!resp) {
    base::diag("sync", "delete-prefix error: {}", resp.error().message());
  } else if (resp->status >= 200 && resp->status <= 299) {
    base::diag("sync", "delete-prefix ws={} prefixes={} → {}", workspace_id, debug_list(prefixes),
               resp->body);
  } else {
    base::diag("sync", "delete-prefix {}: {}", resp->status, resp->body);
  }
}

}  // namespace tv
