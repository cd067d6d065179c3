#pragma once
// The image library the benchmarks of whole screens fill: pictures that are
// only a PNG's signature and header (all the listing reads of one), each with
// its sidecar, imported in an order unrelated to their names.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "base/json.h"
#include "fixture_files.h"
#include "media/images/image_files.h"
#include "media/images/image_library.h"
#include "media/library/folders.h"

namespace tv::bench {

inline std::string png_header(std::uint32_t width, std::uint32_t height) {
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t side : {width, height})
    for (int shift : {24, 16, 8, 0}) png += static_cast<char>((side >> shift) & 0xff);
  png += std::string("\x08\x02\0\0\0", 5);
  return png;
}

// `count` pictures named by `name`; each gets `thumb` as its thumbnail when
// it is not empty (one file, linked to each).
inline void write_library_images(int count, const std::function<std::string(int)>& name,
                                 const std::string& thumb = {}) {
  const std::filesystem::path images = images_dir().value();
  std::filesystem::create_directories(images);
  std::filesystem::path shared_thumb;
  for (int i = 0; i < count; ++i) {
    const std::filesystem::path image = images / name(i);
    const std::string png = png_header(400 + static_cast<std::uint32_t>(i % 7) * 100, 300);
    put_file(image, png);
    ImageMeta meta;
    meta.title = fmt::format("Picture {}", i);
    meta.imported_at = 1'700'000'000 + static_cast<std::uint64_t>(i * 53 % count);
    meta.orig_ext = "png";
    meta.orig_bytes = png.size();
    put_file(*asset_sidecar_path(image), base::json::to_pretty(meta));
    if (thumb.empty()) continue;
    const std::filesystem::path thumb_path = *image_thumb_path(image);
    if (shared_thumb.empty()) {
      put_file(thumb_path, thumb);
      shared_thumb = thumb_path;
    } else {
      link_file(shared_thumb, thumb_path);
    }
  }
}

}  // namespace tv::bench
