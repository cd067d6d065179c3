#include "app/tools.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "app/workspaces.h"
#include "base/unicode.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::status(p, ec));
}

std::optional<fs::path> executable_dir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

}  // namespace

std::optional<fs::path> dependencies_dir() {
  auto root = app_support_dir();
  if (!root.ok()) return std::nullopt;
  fs::path dir = *root / "dependencies";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

fs::path resolve_tool(std::string_view env_var, std::string_view tool) {
  if (const char* value = std::getenv(std::string(env_var).c_str());
      value && *value && base::text::is_valid_utf8(value))
    return fs::path(value);
  if (auto dir = executable_dir(); dir && path_exists(*dir / tool)) return *dir / tool;
  if (auto dir = dependencies_dir(); dir && path_exists(*dir / tool)) return *dir / tool;
  return fs::path(tool);
}

}  // namespace tv
