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

// Nothing when the file cannot be read at all (missing, or not a regular file).
std::optional<LogRows> read_rows(const fs::path& path) {
  auto text = base::read_file(path);
  if (!text.ok()) {
    if (!base::is_oversized_file(text.error())) return std::nullopt;
    return LogRows{Json::array(), "larger than a log file may be"};
  }
  return parse_log_rows(*text);
}

// Folds an older copy of the log file at the top of the application-support
// folder into the log folder. An older copy that holds no rows goes; a
// damaged one goes only once a copy of it is kept aside.
void move_older_log(const fs::path& older, const fs::path& target) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(older, ec))) return;
  fs::create_directories(target.parent_path(), ec);
  if (!fs::exists(fs::symlink_status(target, ec))) {
    fs::rename(older, target, ec);
    return;
  }
  auto older_rows = read_rows(older);
  if (!older_rows) return;
  if (older_rows->damaged && !base::keep_damaged_aside(older)) return;
  if (older_rows->damaged || older_rows->rows.empty()) {
    fs::remove(older, ec);
    return;
  }
  auto target_rows = read_rows(target);
  if (!target_rows || target_rows->damaged) return;
  Json merged = std::move(target_rows->rows);
  for (auto& row : older_rows->rows) merged.push_back(std::move(row));
  if (base::atomic_write(target, base::json::to_pretty(merged)).ok()) fs::remove(older, ec);
}

}  // namespace

LogRows parse_log_rows(std::string_view text) {
  if (text.empty()) return LogRows{};
  auto parsed = base::json::parse(text);
  if (!parsed.ok()) return LogRows{Json::array(), parsed.error().message()};
  if (!parsed->is_array()) return LogRows{Json::array(), "not a JSON array"};
  return LogRows{std::move(parsed).value(), std::nullopt};
}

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

  LogRows current = read_rows(path).value_or(LogRows{});
  if (current.damaged) {
    base::diag("logs", "corrupt {} (starting fresh): {}", path.string(), *current.damaged);
    if (!base::keep_damaged_aside(path)) {
      base::diag("logs", "row dropped: {} could not be kept aside", path.string());
      return;
    }
  }
  Json rows = std::move(current.rows);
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
