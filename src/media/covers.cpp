#include "media/covers.h"

#include <string>
#include <system_error>

namespace tv {

namespace fs = std::filesystem;

std::optional<fs::path> cover_existing_for(const fs::path& video) {
  const fs::path dir = video.parent_path();
  const std::string stem = video.stem().string();
  for (const char* suffix : {"-cover.webp", "-cover.jpg"}) {
    fs::path cover = dir / (stem + suffix);
    std::error_code ec;
    if (fs::exists(fs::status(cover, ec))) return cover;
  }
  return std::nullopt;
}

}  // namespace tv
