#pragma once
// Bringing one workspace file onto this disk before something opens it.

#include <atomic>
#include <cstdint>
#include <filesystem>

#include "base/error.h"

namespace tv {

// The fetch in progress: the file's size from its cloud row (0 when no row
// says) and the bytes downloaded so far; both 0 when no fetch runs.
inline std::atomic<std::uint64_t> FETCH_BYTES_TOTAL{0};
inline std::atomic<std::uint64_t> FETCH_BYTES_DONE{0};

// Success at once when something is at `path` (its use recorded). Otherwise
// downloads it from the workspace's cloud copy and records it as local.
// Errors: app_support_dir's, "path is not inside the workspace tree", "path
// has no workspace prefix: <part>", the offline text, presign_downloads's,
// "file not found in cloud: <relpath>", curl_download_file's.
base::Status ensure_file_local(const std::filesystem::path& path);

}  // namespace tv
