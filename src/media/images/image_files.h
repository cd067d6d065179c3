#pragma once
// The workspace's `images` folder and the two companions of each image: the
// `<stem>-small.webp` thumbnail and the `<stem>.json` sidecar (`ImageMeta`).

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/fs.h"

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

// A sidecar is a few hundred bytes; a larger file is not one of ours and
// reads as the defaults rather than being taken in whole.
inline constexpr std::uint64_t kMaxSidecarBytes = std::uint64_t{1} << 20;

// True when the file name has an extension (text after the last dot, that
// dot not its first character) that in lower case is one of `extensions`.
bool has_extension_among(const std::filesystem::path& p,
                         std::span<const std::string_view> extensions);

// The sidecar record of an image or audio file: the defaults when it is
// missing, too large or unreadable as T; an `imported_at` of 0 becomes the
// file's own modification time (0 when that cannot be read).
template <class T>
T read_sidecar_record(const std::filesystem::path& file);

// jpg, jpeg, png, gif, bmp, webp, heic, heif, tiff in any case.
bool is_image_path(const std::filesystem::path& p);
std::optional<std::filesystem::path> asset_sidecar_path(const std::filesystem::path& p);
std::optional<std::filesystem::path> image_thumb_path(const std::filesystem::path& p);

// Never fails: a missing or unreadable sidecar gives the defaults, with
// `imported_at` from the image's modification time when it has none.
ImageMeta read_image_meta(const std::filesystem::path& image);
base::Status write_image_meta(const std::filesystem::path& image, const ImageMeta& meta);

// The one writer of image sidecars for every screen: saves run one after
// another off the caller's thread, and only the newest waiting record for a
// sidecar is written next, so two quick commits never end with the older on
// disk. A failure is logged as "[images] save sidecar for {} failed: {}".
void save_image_meta_in_background(const std::filesystem::path& image, ImageMeta meta);
// Blocks until every submitted sidecar is written (tests).
void flush_image_meta_saves();

// Writes the WebP thumbnail, at most 800 px on the longer side (smaller
// pictures keep their size), beside the image; its path. ffmpeg scales into a
// hidden temporary PNG (heif-convert first reads HEIF, which this ffmpeg
// cannot), then ffmpeg encodes it, `cwebp` when that fails. Errors: "can't
// derive thumb path for {}", "no parent dir", "downscale failed for {}",
// "webp encode failed for {} (ffmpeg + cwebp)". Blocks on the children.
base::Result<std::filesystem::path> make_image_thumb(const std::filesystem::path& image);

template <class T>
T read_sidecar_record(const std::filesystem::path& file) {
  T meta;
  if (auto sidecar = asset_sidecar_path(file))
    if (auto text = base::read_file(*sidecar, kMaxSidecarBytes); text.ok())
      if (auto parsed = base::json::read_record<T>(*text); parsed.ok()) meta = *parsed;
  if (meta.imported_at == 0)
    meta.imported_at = static_cast<std::uint64_t>(
        std::max<std::int64_t>(0, base::mtime_secs(file).value_or(0)));
  return meta;
}

}  // namespace tv
