#pragma once
// Where the backend lives: a build-time origin (TV_BACKEND_URL) that the
// backend settings file (backend_settings.h) overrides for a team's backend,
// and TESSARVOLDE_BACKEND_URL overrides in turn.

#include <string>
#include <string_view>

namespace tv {

inline constexpr std::string_view kBackendUrlEnv = "TESSARVOLDE_BACKEND_URL";

// The backend origin without a trailing slash. Read on every call so that a
// test can point the program at its own backend.
std::string backend_base_url();

// The origin followed by `path` ("/api/devices/refresh").
std::string backend_endpoint(std::string_view path);

}  // namespace tv
