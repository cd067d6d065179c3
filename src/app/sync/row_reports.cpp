/*
 * Posts lists of uploaded files to the backend and turns an accepting reply into row stamps. Both
 * senders share one path and one body builder. report_sync_upsert repeats unanswered requests and
 * hands what it could not deliver to queue_refused_report, while send_sync_upsert leaves a failure
 * to its caller.
 */
#include "app/sync/row_reports.h"

#include "app/session.h"
#include "app/sync/pending_cloud_ops.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/log.h"

namespace tv {
namespace {

constexpr int kAttempts = 6;
constexpr std::int64_t kRetryPauseMs = 2000;
constexpr std::string_view kUpsertPath = "/api/sync/upsert";
constexpr std::string_view kRefusedReport = "upsert report HTTP";

}  // namespace

void write_json(base::json::Writer& w, const SyncReportItem& item) {
  w.begin_object().field("relpath", item.relpath).field("size", item.size).end_object();
}

void read_json(const base::json::Obj& o, SyncReportItem& item) {
  o.req("relpath", item.relpath);
  o.req("size", item.size);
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
  // Returns before anything is queued, so a report made while signed out leaves no pending entry.
  if (items.empty() || !load_session()) return {};
  const std::string body = upsert_body(workspace_id, items);
  for (int attempt = 1;; ++attempt) {
    // Tells a refusal from silence: the callback sets it when a status arrives. Declared inside
    // the loop, so each attempt starts from false.
    bool replied = false;
    auto reply = post_sync_call(kUpsertPath, kRefusedReport, body,
                                [&](int, std::int64_t) { replied = true; });
    if (reply.ok()) return parse_upsert_reply(*reply);
    if (replied || attempt == kAttempts) {
      // Refused ("upsert report HTTP <status>: <body>") or never answered.
      if (replied)
        base::diag("sync-rt", "{}", reply.error().message());
      else
        base::diag("sync-rt", "upsert report gave up: {}", reply.error().chain());
      queue_refused_report(workspace_id, items);
      return {};
    }
    // Blocks the calling thread. Six attempts have five pauses between them, so a backend that
    // stays silent costs 10 s on top of the requests themselves.
    base::clock().sleep_ms(kRetryPauseMs);
  }
}

std::optional<RowStamps> send_sync_upsert(std::string_view workspace_id,
                                          const std::vector<SyncReportItem>& items) {
  auto reply = post_sync_call(kUpsertPath, kRefusedReport, upsert_body(workspace_id, items));
  // Nothing means not accepted, which a caller can tell from an accepted report whose stamps are
  // empty.
  if (!reply.ok()) return std::nullopt;
  return parse_upsert_reply(*reply);
}

}  // namespace tv
