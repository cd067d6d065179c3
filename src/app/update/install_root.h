#pragma once
// Where the running program is installed. `cmake --install <build> --prefix R`
// lays out R/bin/tessarvolde, the render helper beside it, and a marker file
// that names R an install root; a development build has no marker.

#include <filesystem>
#include <optional>
#include <string_view>

namespace tv {

// The marker's place inside an install root.
inline constexpr std::string_view kInstallMarker = "share/tessarvolde/install-root";
// The executable's place inside an install root.
inline constexpr std::string_view kInstalledExecutable = "bin/tessarvolde";

// The nearest ancestor of `executable` (itself included) that holds the
// marker as a regular file; nothing when none does.
std::optional<std::filesystem::path> install_root_of(const std::filesystem::path& executable);

// install_root_of the real path of the running executable.
std::optional<std::filesystem::path> current_app_bundle();

// True when this user may replace the install: R and its parent are
// writable. A system-wide copy belongs to the package manager.
bool install_is_user_writable(const std::filesystem::path& root);

// True when the running copy is an install this user may update: the
// background update check runs only then.
bool runs_from_user_install();

}  // namespace tv
