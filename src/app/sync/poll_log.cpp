/*
 * Logs a workspace's pull failure when its reason changes, and its recovery once, by remembering
 * the last reason for each failing workspace.
 */
#include "app/sync/poll_log.h"

#include <map>
#include <mutex>

#include "base/log.h"

namespace tv {

void note_pull_outcome(std::string_view workspace_id, std::string_view error) {
  static std::mutex mu;
  static std::map<std::string, std::string, std::less<>> failing;  // workspace -> last reason
  std::lock_guard lock(mu);
  auto it = failing.find(workspace_id);
  if (error.empty()) {
    if (it == failing.end()) return;
    base::diag("sync", "pulls for {} work again", workspace_id);
    failing.erase(it);
    return;
  }
  // Outcomes "timeout", "timeout", "refused" and then empty log three lines: two errors and one
  // recovery.
  if (it != failing.end() && it->second == error) return;
  base::diag("sync", "poll error for {}: {}", workspace_id, error);
  failing.insert_or_assign(std::string(workspace_id), std::string(error));
}

}  // namespace tv
