#pragma once
// Paths the user deleted on this machine, remembered for a while so that the
// sync does not pull them back from the cloud.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tv {

inline constexpr std::int64_t kTombstoneTtlSecs = 1800;

// Tombstone key -> Unix seconds when it was recorded.
using TombstoneMap = std::map<std::string, std::int64_t>;

// "workspace-sync/tombstones.json" in the application-support folder (the
// folder created).
base::Result<std::filesystem::path> tombstones_path();

// Empty on any failure.
TombstoneMap load_tombstones();

// Records `key` now, dropping entries 1800 s old or older. Never reports a
// failure to the caller.
void add_tombstone(std::string_view key);

// Keys recorded less than 1800 s ago.
std::vector<std::string> active_tombstones();

// True when `relpath` contains any of the keys anywhere: a key may be a
// relpath, a folder prefix or any fragment of one.
bool is_tombstoned(std::string_view relpath, const std::vector<std::string>& active_keys);

}  // namespace tv
