#pragma once
// Uploads of this machine whose row report is on its way. Until the
// backend's reply tells the row's stamp, a row for such a relpath may be the
// upload itself: the pull leaves it alone and a realtime change waits for
// the stamp, so this machine never downloads its own upload back.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// Lists the relpaths for its lifetime. Nested and concurrent listings of
// one relpath count separately.
class OwnReportsInFlight {
 public:
  OwnReportsInFlight(std::string workspace_id, std::vector<std::string> relpaths);
  ~OwnReportsInFlight();
  OwnReportsInFlight(const OwnReportsInFlight&) = delete;
  OwnReportsInFlight& operator=(const OwnReportsInFlight&) = delete;

 private:
  std::string workspace_id_;
  std::vector<std::string> relpaths_;
};

// The workspace's relpaths listed at this moment.
std::set<std::string> own_reports_in_flight(std::string_view workspace_id);

// Waits until the relpath is no longer listed. False when `bound_ms` of real
// time passed first.
bool wait_own_report(std::string_view workspace_id, std::string_view relpath,
                     std::int64_t bound_ms);

}  // namespace tv
