/*
 * Sends the requests that remove data from the cloud copy, by folder prefix or by whole workspace,
 * and turns each outcome into a logged line and a bool. A prefix delete has an outer step that
 * queues a failed attempt; a workspace delete is one attempt, and what follows a false is left to
 * its caller.
 */
#include "app/sync/cloud_delete.h"

#include "app/session.h"
#include "app/sync/cloud_api.h"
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
  if (!load_session()) return false;
  base::json::Writer body(base::json::Style::Compact);
  body.begin_object()
      .field("prefixes", prefixes)
      .field("workspace_uuid", workspace_id)
      .end_object();
  // The callback runs only when a reply came, and then the error text already starts with
  // "delete-prefix" and the status. Other errors lack that start, so the log adds it.
  bool replied = false;
  auto reply = post_sync_call("/api/sync/delete-prefix", "delete-prefix", body.take(),
                              [&](int, std::int64_t) { replied = true; });
  if (!reply.ok()) {
    if (replied)
      base::diag("sync", "{}", reply.error().message());
    else
      base::diag("sync", "delete-prefix error: {}", reply.error().message());
    return false;
  }
  base::diag("sync", "delete-prefix ws={} prefixes={} \u2192 {}", workspace_id,
             debug_list(prefixes), *reply);
  return true;
}

void delete_cloud_prefixes(std::string workspace_id, std::vector<std::string> prefixes) {
  // Checked here as well because send_prefix_delete also gives false when signed out, and that
  // false would put the request in the queue.
  if (!load_session()) return;
  if (!send_prefix_delete(workspace_id, prefixes)) queue_prefix_delete(workspace_id, prefixes);
}

// Needs no session check of its own: post_sync_call fails with "not signed in", which ends in the
// same logged false.
bool send_workspace_delete(std::string_view workspace_id) {
  base::json::Writer body(base::json::Style::Compact);
  body.begin_object().field("workspace_uuid", workspace_id).end_object();
  auto reply = post_sync_call("/api/workspaces/delete", "delete workspace", body.take());
  if (!reply.ok()) {
    base::diag("sync", "delete workspace {} (remote) failed: {}", workspace_id,
               reply.error().message());
    return false;
  }
  base::diag("sync", "deleted workspace {} from cloud", workspace_id);
  return true;
}

}  // namespace tv
