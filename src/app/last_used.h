#pragma once
// Which workspace files are open right now (never evicted) and when each was
// last used (the eviction order). Keys are paths relative to the `workspaces`
// folder, starting with the workspace id. Nothing here reports an error.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tv {

using LastUsedMap = std::map<std::string, std::uint64_t>;

std::optional<std::string> workspace_relpath(const std::filesystem::path& file);

void mark_in_use(const std::filesystem::path& file);
void unmark_in_use(const std::filesystem::path& file);
// A copy of the in-use set, taken under its mutex.
std::set<std::string> in_use_paths();

// "storage/last-used.json" (an older "access.json" moved to it first).
std::optional<std::filesystem::path> last_used_json_path();
// The map from stored text; nothing when it is not an object of non-negative
// integers. A key given twice keeps its later value.
std::optional<LastUsedMap> parse_last_used(std::string_view text);

// Empty on any fault.
LastUsedMap read_last_used_map();
// Records now as the file's last use.
void touch_last_used(const std::filesystem::path& file);

}  // namespace tv
