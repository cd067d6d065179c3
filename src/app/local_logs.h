#pragma once
// The program's own history as JSON arrays under "local-logs": language-model
// calls, AI fills, clip generation runs and post text in "logs.json" and
// "post-prompt.json", removals of local files in "deletion-audit.json".
// Nothing here returns an error: failures are printed and the caller goes on.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace tv {

// "local-logs" in the application-support folder; nothing when there is no
// home (rows are then skipped, never written to a shared folder).
std::optional<std::filesystem::path> local_logs_dir();

// The file inside the log folder, after moving an older copy of it from the
// top of the application-support folder.
std::optional<std::filesystem::path> local_log_path(std::string_view file_name);

// A log file's rows. An empty file has none; a file that is not a JSON array
// is damaged, with the reason (its rows are then empty).
struct LogRows {
  base::json::Json rows = base::json::Json::array();
  std::optional<std::string> damaged;
};
LogRows parse_log_rows(std::string_view text);

// Appends `row` to the array in `path`, stamping "timestamp" on an object row
// that has none.
void append_local_log(const std::filesystem::path& path, base::json::Json row);
// Appends to "logs.json".
void append_log_event(base::json::Json row);
// Prints the audit line and appends a row to "deletion-audit.json".
void record_deletion_audit(std::string_view kind, std::string_view workspace, std::string_view rel,
                           std::string_view detail);

}  // namespace tv
