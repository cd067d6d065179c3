#include "app/local_logs.h"

#include <algorithm>
#include <mutex>

#include "app/workspaces.h"
#include "base/clock.h"
#include "base/fs.h"
#include "base/log.h"

namespace tv {

namespace fs = std::filesystem;
using base::json::Json;

namespace {

// Guards the read-modify-write of every log file (one lock for all of them).
std::mutex& local_log_lock() {
  static std::mutex m;
  return m;
}

std::string now_timestamp() {
  return base::format_utc(std::max<std::int64_t>(0, base::clock().now_unix_secs()));
}

std::optional<Json> read_array(const fs::path& path) {
  auto text = base::read_file(path);
  if (!text.ok()) return std::nullopt;
  auto j = base::json::parse(*text);
  if (!j.ok() || !j->is_array()) return std::nullopt;
  return std::move(j).value();
}

// Folds an older copy of the log file at the top of the application-support
// folder into the log folder.
void move_older_log(const fs::path& older, const fs::path& target) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(older, ec))) return;
  fs::create_directories(target.parent_path(), ec);
  if (!fs::exists(fs::symlink_status(target, ec))) {
    fs::rename(older, target, ec);
    return;
  }
  auto older_rows = read_array(older);
  if (!older_rows || older_rows->empty()) {
    fs::remove(older, ec);
    return;
  }
  Json merged = read_array(target).value_or(Json::array());
  for (auto& row : *older_rows) merged.push_back(std::move(row));
  if (base::atomic_write(target, base::json::to_pretty(merged)).ok()) fs::remove(older, ec);
}

}  // namespace

std::optional<fs::path> local_logs_dir() {
  // Without a home there is no private place for the history; a shared folder
  // such as /tmp would leak it to other users, so nothing is written.
  auto root = app_support_dir();
  if (!root.ok()) return std::nullopt;
  return *root / "local-logs";
}

std::optional<fs::path> local_log_path(std::string_view file_name) {
  auto root = app_support_dir();
  if (!root.ok()) return std::nullopt;
  const fs::path target = *root / "local-logs" / std::string(file_name);
  std::lock_guard g(local_log_lock());
  move_older_log(*root / std::string(file_name), target);
  return target;
}

void append_local_log(const fs::path& path, Json row) {
  if (row.is_object() && !row.contains("timestamp")) row["timestamp"] = now_timestamp();
  std::lock_guard g(local_log_lock());

  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
      base::diag("logs", "mkdir err {}: {}", path.parent_path().string(), ec.message());
      return;
    }
  }

  Json rows = Json::array();
  if (auto text = base::read_file(path); text.ok() && !text->empty()) {
    auto parsed = base::json::parse(*text);
    if (parsed.ok() && parsed->is_array()) {
      rows = std::move(parsed).value();
    } else {
      const std::string why = parsed.ok() ? "not a JSON array" : parsed.error().message();
      base::diag("logs", "corrupt {} (starting fresh): {}", path.string(), why);
      base::keep_damaged_aside(path);
    }
  }
  rows.push_back(std::move(row));

  if (auto st = base::atomic_write(path, base::json::to_pretty(rows)); !st.ok()) {
    const auto& causes = st.error().causes();
    base::diag("logs", "write {}: {}", path.string(),
               causes.empty() ? st.error().message() : causes.front());
  }
}

void append_log_event(Json row) {
  auto path = local_log_path("logs.json");
  if (!path) {
    base::diag("logs", "no application-support folder (HOME not set); log row dropped");
    return;
  }
  append_local_log(*path, std::move(row));
}

void record_deletion_audit(std::string_view kind, std::string_view workspace, std::string_view rel,
                           std::string_view detail) {
  base::diag("audit", "{}: {}/{} \u2014 {}", kind, workspace, rel, detail);
  auto path = local_log_path("deletion-audit.json");
  if (!path) {
    base::diag("logs", "no application-support folder (HOME not set); audit row dropped");
    return;
  }
  Json row = Json::object();
  row["kind"] = std::string(kind);
  row["workspace"] = std::string(workspace);
  row["rel"] = std::string(rel);
  row["detail"] = std::string(detail);
  append_local_log(*path, std::move(row));
}

}  // namespace tv
