/*
 * Works out the `render-cache` path and deletes it through error-code overloads, so a filesystem
 * failure does not throw; a missing folder is no error.
 */
#include "app/startup/render_cache.h"

#include <system_error>

#include "app/workspaces.h"

namespace tv {

namespace fs = std::filesystem;

fs::path render_cache_dir() {
  if (auto root = app_support_dir(); root.ok()) return *root / "render-cache";
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  return tmp / "render-cache";
}

void remove_render_cache() {
  std::error_code ec;
  fs::remove_all(render_cache_dir(), ec);
}

}  // namespace tv
