/*
 * Counts the listed uploads per workspace and relpath in one process-wide map guarded by a mutex.
 * An OwnReportsInFlight adds its relpaths when built and takes them off when destroyed, which
 * wakes the callers blocked in wait_own_report.
 */
#include "app/sync/own_reports.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace tv {

namespace {

struct Listed {
  std::mutex mu;
  std::condition_variable changed;
  std::map<std::string, int, std::less<>> count;  // "<workspace>/<relpath>"
};

// Never destroyed: detached sync threads may still ask while the process
// ends.
Listed& listed() {
  static auto* l = new Listed;
  return *l;
}

std::string key_of(std::string_view workspace_id, std::string_view relpath) {
  std::string key(workspace_id);
  key += '/';
  key += relpath;
  return key;
}

}  // namespace

OwnReportsInFlight::OwnReportsInFlight(std::string workspace_id, std::vector<std::string> relpaths)
    : workspace_id_(std::move(workspace_id)), relpaths_(std::move(relpaths)) {
  Listed& l = listed();
  std::lock_guard lock(l.mu);
  for (const auto& r : relpaths_) ++l.count[key_of(workspace_id_, r)];
}

OwnReportsInFlight::~OwnReportsInFlight() {
  Listed& l = listed();
  {
    std::lock_guard lock(l.mu);
    for (const auto& r : relpaths_) {
      auto it = l.count.find(key_of(workspace_id_, r));
      // Erasing at zero keeps presence in the map equal to being listed, which is what both
      // lookups below test. Two listings of one relpath need two destructions.
      if (it != l.count.end() && --it->second <= 0) l.count.erase(it);
    }
  }
  l.changed.notify_all();
}

std::set<std::string> own_reports_in_flight(std::string_view workspace_id) {
  // The trailing slash keeps workspace "w1" from matching keys of "w10". Keys sharing the prefix
  // are adjacent in the sorted map, so the scan stops at the first other key.
  const std::string prefix = key_of(workspace_id, "");
  std::set<std::string> out;
  Listed& l = listed();
  std::lock_guard lock(l.mu);
  for (auto it = l.count.lower_bound(prefix); it != l.count.end() && it->first.starts_with(prefix);
       ++it)
    out.insert(it->first.substr(prefix.size()));
  return out;
}

bool wait_own_report(std::string_view workspace_id, std::string_view relpath,
                     std::int64_t bound_ms) {
  Listed& l = listed();
  const std::string key = key_of(workspace_id, relpath);
  std::unique_lock lock(l.mu);
  // Returns true at once when the relpath is not listed.
  return l.changed.wait_for(lock, std::chrono::milliseconds(bound_ms),
                            [&] { return !l.count.contains(key); });
}

}  // namespace tv
