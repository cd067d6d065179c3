#pragma once
// The workspace's `images` folder and the two companions of each image: the
// `<stem>-small.webp` thumbnail and the `<stem>.json` sidecar (`ImageMeta`).
//
// Stand-in: only what the start-up repair needs, until the image import
// arrives with the full module under these names (its thumbnail maker uses
// ffmpeg alone here).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace tv {

struct ImageMeta {
  std::string title;
  std::string description;
  std::vector<std::string> tags;
  std::uint64_t imported_at = 0;
  std::string orig_ext;
  std::uint64_t orig_bytes = 0;

  bool operator==(const ImageMeta&) const = default;
};

void read_json(const base::json::Obj& o, ImageMeta& m);
void write_json(base::json::Writer& w, const ImageMeta& m);

// jpg, jpeg, png, gif, bmp, webp, heic, heif, tiff in any case.
bool is_image_path(const std::filesystem::path& p);
std::optional<std::filesystem::path> asset_sidecar_path(const std::filesystem::path& p);
std::optional<std::filesystem::path> image_thumb_path(const std::filesystem::path& p);

// Never fails: a missing or unreadable sidecar gives the defaults, with
// `imported_at` from the image's modification time when it has none.
ImageMeta read_image_meta(const std::filesystem::path& image);
base::Status write_image_meta(const std::filesystem::path& image, const ImageMeta& meta);

// Writes the thumbnail (800 px on the longer side, WebP); its path.
base::Result<std::filesystem::path> make_image_thumb(const std::filesystem::path& image);

}  // namespace tv
