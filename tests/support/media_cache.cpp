#include "support/media_cache.h"

#include <unistd.h>

#include <cstdint>
#include <string>
#include <system_error>

#include <fmt/format.h>

namespace testsupport::media_cache {
namespace {

namespace fs = std::filesystem;

// The kept file's name: a hash of the recipe, and the extension that picks the
// container ffmpeg writes.
fs::path kept_path(std::string_view recipe, const fs::path& out) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : recipe) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return fs::path(TV_TEST_MEDIA_CACHE) / fmt::format("{:016x}{}", h, out.extension().string());
}

}  // namespace

bool copy_out(std::string_view recipe, const fs::path& out) {
  std::error_code ec;
  const fs::path kept = kept_path(recipe, out);
  if (!fs::is_regular_file(kept, ec)) return false;
  if (out.has_parent_path()) fs::create_directories(out.parent_path(), ec);
  return fs::copy_file(kept, out, fs::copy_options::overwrite_existing, ec) && !ec;
}

void keep(std::string_view recipe, const fs::path& made) {
  std::error_code ec;
  const fs::path kept = kept_path(recipe, made);
  fs::create_directories(kept.parent_path(), ec);
  const fs::path tmp = kept.string() + fmt::format(".{}.tmp", ::getpid());
  if (fs::copy_file(made, tmp, fs::copy_options::overwrite_existing, ec) && !ec) {
    fs::rename(tmp, kept, ec);
  }
  if (ec) fs::remove(tmp, ec);  // not kept: the next test makes it again
}

}  // namespace testsupport::media_cache
