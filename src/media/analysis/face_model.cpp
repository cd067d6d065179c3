/*
 * Chooses the cascade file by trying candidates in a fixed order and letting the caller's loader
 * judge each one. A file that is missing or does not load moves the search on, while a cache
 * folder or copying error ends it.
 */
#include "media/analysis/face_model.h"

#include <system_error>
#include <vector>

#include "base/fs.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// For an executable /opt/t/bin/app this gives /opt/t/Resources and then /opt/t/bin, each with the
// model's name. An unreadable link gives no candidates, and the search goes on to the system's
// folder.
std::vector<fs::path> bundled_candidates() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return {};
  const fs::path dir = exe.parent_path();
  return {dir.parent_path() / "Resources" / kFaceModelName, dir / kFaceModelName};
}

}  // namespace

base::Result<fs::path> face_model_cache_dir() {
  auto home = base::home_dir();
  if (!home) return base::Error("HOME not set");
  const fs::path dir = *home / "Library" / "Caches" / "Tessarvolde";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return base::Error::from_errno("mkdir " + dir.string(), ec.value());
  return dir;
}

base::Result<fs::path> find_face_model(const FaceModelLoader& load) {
  auto cache = face_model_cache_dir();
  if (!cache.ok()) return cache.error();
  const fs::path cached = *cache / kFaceModelName;
  std::error_code ec;
  // The error_code overload does not throw, so a missing cache file simply reads as false. A
  // cached file that fails to load is overwritten below once a bundled one loads.
  if (fs::is_regular_file(cached, ec) && load(cached)) return cached;

  for (const fs::path& bundled : bundled_candidates()) {
    if (!fs::is_regular_file(bundled, ec) || !load(bundled)) continue;
    auto bytes = base::read_file(bundled);
    if (!bytes.ok()) return bytes.error().wrap("copying bundled face model to " + cached.string());
    auto copied = base::atomic_write(cached, *bytes);
    if (!copied.ok()) return copied.error().wrap("copying bundled face model to " + cached.string());
    // The loaded model is the same bytes; the cache serves the next call.
    return cached;
  }
  const fs::path system = fs::path(TV_SYSTEM_FACE_MODELS) / kFaceModelName;
  if (fs::is_regular_file(system, ec) && load(system)) return system;
  return base::Error("face model not found");
}

}  // namespace tv
