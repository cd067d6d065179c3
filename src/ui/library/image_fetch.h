#pragma once
// Fetching a cloud-only image's file for the detail modal. The download
// itself (`ensure_file_local`) does not keep two calls for one file apart, so
// here one fetch runs per path at a time and every later asker joins it.

#include <filesystem>
#include <functional>
#include <future>

#include "base/error.h"

namespace tv {

using EnsureLocal = std::function<base::Status(const std::filesystem::path&)>;

// Installs the download (nullptr: the video stage's, which the workspace
// sync provides).
void set_image_ensure_local(EnsureLocal ensure);

// The fetch of `path` already running, else a new one on a detached thread.
// A failure is logged once, as "[images] fetch original {} failed: {}".
std::shared_future<base::Status> fetch_image_file(const std::filesystem::path& path);

}  // namespace tv
