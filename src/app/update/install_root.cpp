/*
 * Finds the install by climbing from the executable's path to the first folder with the marker,
 * and tests write access with the process's real user id.
 */
#include "app/update/install_root.h"

#include <unistd.h>

#include <system_error>

namespace tv {

namespace fs = std::filesystem;

std::optional<fs::path> install_root_of(const fs::path& executable) {
  fs::path p = executable.lexically_normal();
  while (true) {
    std::error_code ec;
    if (fs::is_regular_file(fs::status(p / kInstallMarker, ec))) return p;
    // The parent of "/" is "/" itself, and a relative path such as "bin/x" runs out of parents at
    // "bin"; either ends the climb.
    if (!p.has_parent_path() || p.parent_path() == p) return std::nullopt;
    p = p.parent_path();
  }
}

std::optional<fs::path> current_app_bundle() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return install_root_of(exe);
}

bool install_is_user_writable(const fs::path& root) {
  const fs::path parent = root.parent_path();
  return !parent.empty() && ::access(root.c_str(), W_OK) == 0 &&
         ::access(parent.c_str(), W_OK) == 0;
}

bool runs_from_user_install() {
  auto root = current_app_bundle();
  return root && install_is_user_writable(*root);
}

}  // namespace tv
