#include "app/sync/cloud_delete.h"

#include "app/backend/backend_url.h"
#include "app/backend/token_refresh.h"
#include "app/session.h"
#include "app/sync/pending_cloud_ops.h"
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

bool send_prefix_delete(std::string_view workspace_id, const std::vector<std::string>& prefixes) {
  auto session = load_session();
  if (!session) return false;
  base::json::Writer body(base::json::Style::Compact);
  body.begin_object()
      .field("prefixes", prefixes)
      .field("workspace_uuid", workspace_id)
      .end_object();
  auto resp = api_request_with_refresh("POST", backend_endpoint("/api/sync/delete-prefix"),
                                       *session, body.str());
  if (!resp) {
    base::diag("sync", "delete-prefix error: {}", resp.error().message());
    return false;
  }
  if (resp->status >= 200 && resp->status <= 299) {
    base::diag("sync", "delete-prefix ws={} prefixes={} → {}", workspace_id, debug_list(prefixes),
               resp->body);
    return true;
  }
  base::diag("sync", "delete-prefix {}: {}", resp->status, resp->body);
  return false;
}

void delete_cloud_prefixes(std::string workspace_id, std::vector<std::string> prefixes) {
  if (!load_session()) return;
  if (!send_prefix_delete(workspace_id, prefixes)) queue_prefix_delete(workspace_id, prefixes);
}

bool send_workspace_delete(std::string_view workspace_id) {
  auto session = load_session();
  if (!session) {
    base::diag("sync", "delete workspace {} (remote) failed: not signed in", workspace_id);
    return false;
  }
  base::json::Writer body(base::json::Style::Compact);
  body.begin_object().field("workspace_uuid", workspace_id).end_object();
  auto resp = api_request_with_refresh("POST", backend_endpoint("/api/workspaces/delete"),
                                       *session, body.str());
  if (!resp) {
    base::diag("sync", "delete workspace {} (remote) failed: {}", workspace_id,
               resp.error().message());
    return false;
  }
  if (resp->status < 200 || resp->status > 299) {
    base::diag("sync", "delete workspace {} (remote) failed: delete workspace {}: {}",
               workspace_id, resp->status, resp->body);
    return false;
  }
  base::diag("sync", "deleted workspace {} from cloud", workspace_id);
  return true;
}

}  // namespace tv
