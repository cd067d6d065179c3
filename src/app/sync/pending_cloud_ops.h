#pragma once
// Cloud changes the backend has not accepted yet, kept in
// "workspace-sync/pending.json" and sent again until it answers 2xx: a
// deletion that never reached the cloud would otherwise come back on every
// machine once its tombstone expires.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/sync/row_reports.h"
#include "base/error.h"

namespace tv {

struct PendingPrefixDelete {
  std::string workspace_uuid;
  std::vector<std::string> prefixes;
  bool operator==(const PendingPrefixDelete&) const = default;
};

struct PendingReport {
  std::string workspace_uuid;
  std::vector<SyncReportItem> files;
  bool operator==(const PendingReport&) const = default;
};

struct PendingCloudOps {
  std::vector<PendingPrefixDelete> prefix_deletes;
  std::vector<PendingReport> reports;
  std::vector<std::string> workspace_deletes;
  bool operator==(const PendingCloudOps&) const = default;
  bool empty() const {
    return prefix_deletes.empty() && reports.empty() && workspace_deletes.empty();
  }
};

// Empty when the file is missing or damaged.
PendingCloudOps load_pending_cloud_ops();

// Records an operation (once; a repeat is not added twice).
void queue_prefix_delete(std::string_view workspace_id, const std::vector<std::string>& prefixes);
void queue_refused_report(std::string_view workspace_id, const std::vector<SyncReportItem>& files);

// Records the workspace's cloud deletion, then tries it once on a detached
// thread; returns at once. Until the backend accepts it, it is tried again
// at start and on every discovery pass, and discovery never adopts the id.
void queue_cloud_workspace_delete(std::string workspace_id);

// Whether the workspace's cloud deletion is still waiting.
bool is_pending_workspace_delete(std::string_view workspace_id);

// Sends every waiting operation once, on this thread; each accepted one
// leaves the file. Prefixes still waiting stay tombstoned meanwhile.
void retry_pending_cloud_ops();

// Serialised form and strict reader, for the loader and the fuzz target.
std::string pending_cloud_ops_text(const PendingCloudOps& ops);
std::optional<PendingCloudOps> parse_pending_cloud_ops(std::string_view text);

}  // namespace tv
