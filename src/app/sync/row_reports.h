#pragma once
// Telling the backend which files of a workspace the cloud now holds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/sync/cloud_api.h"
#include "base/json.h"

namespace tv {

struct SyncReportItem {
  std::string relpath;
  std::uint64_t size = 0;
  bool operator==(const SyncReportItem&) const = default;
};

// Its JSON form, in the report's body and in the pending file.
void write_json(base::json::Writer& w, const SyncReportItem& item);
void read_json(const base::json::Obj& o, SyncReportItem& item);

// One POST to "/api/sync/upsert" with the items (at most 100). A request
// without a reply is tried again after 2 s, six attempts in all; a refusal,
// or six attempts without a reply, is logged and left in the pending file
// for a later retry. Never fails its caller; does nothing for an empty list
// or while signed out. Gives the row stamps the accepting reply told (none
// otherwise).
RowStamps report_sync_upsert(std::string_view workspace_id,
                             const std::vector<SyncReportItem>& items);

// One attempt of the same request: the row stamps the reply told when the
// backend accepted it (2xx), nothing when it did not. Signed out it sends
// nothing.
std::optional<RowStamps> send_sync_upsert(std::string_view workspace_id,
                                          const std::vector<SyncReportItem>& items);

}  // namespace tv
