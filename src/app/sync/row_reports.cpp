#include "app/sync/row_reports.h"

#include "app/backend/backend_url.h"
#include "app/backend/token_refresh.h"
#include "app/session.h"
#include "app/sync/pending_cloud_ops.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/log.h"

namespace tv {
namespace {

constexpr int kAttempts = 6;
constexpr std::int64_t kRetryPauseMs = 2000;

}  // namespace

void write_json(base::json::Writer& w, const SyncReportItem& item) {
  w.begin_object().field("relpath", item.relpath).field("size", item.size).end_object();
}

namespace {

std::string upsert_body(std::string_view workspace_id, const std::vector<SyncReportItem>& items) {
  base::json::Writer w(base::json::Style::Compact);
  w.begin_object().field("files", items).field("workspace_uuid", workspace_id).end_object();
  return w.take();
}

}  // namespace

RowStamps report_sync_upsert(std::string_view workspace_id,
                             const std::vector<SyncReportItem>& items) {
  if (items.empty()) return {};
  auto session = load_session();
  if (!session) return {};
  const std::string body = upsert_body(workspace_id, items);
  for (int attempt = 1;; ++attempt) {
    auto resp =
        api_request_with_refresh("POST", backend_endpoint("/api/sync/upsert"), *session, body);
    if (resp.ok()) {
      if (resp->status >= 200 && resp->status <= 299) return parse_upsert_reply(resp->body);
      base::diag("sync-rt", "upsert report HTTP {}: {}", resp->status, resp->body);
      queue_refused_report(workspace_id, items);
      return {};
    }
    if (attempt == kAttempts) {
      base::diag("sync-rt", "upsert report gave up: {}", resp.error().chain());
      queue_refused_report(workspace_id, items);
      return {};
    }
    base::clock().sleep_ms(kRetryPauseMs);
  }
}

bool send_sync_upsert(std::string_view workspace_id, const std::vector<SyncReportItem>& items) {
  auto session = load_session();
  if (!session) return false;
  auto resp = api_request_with_refresh("POST", backend_endpoint("/api/sync/upsert"), *session,
                                       upsert_body(workspace_id, items));
  return resp.ok() && resp->status >= 200 && resp->status <= 299;
}

}  // namespace tv
