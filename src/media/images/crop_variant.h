#pragma once
// A cropped copy of a library image, for a post: written beside the source
// as "<base>__v<n>.<ext>" (the source is never changed), with its own
// thumbnail and, when the source has one, a sidecar titled after it, so the
// copy is an ordinary library image too. Blocks on ImageMagick.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tv {

struct CropShape {
  std::string_view value;  // the crop menu's option value
  std::string_view label;
  std::uint32_t height;    // height : width
  std::uint32_t width;
};
inline constexpr std::array<CropShape, 4> kCropShapes = {{
    {"1x1", "Square (1:1)", 1, 1},
    {"9x16", "Portrait (9:16)", 16, 9},
    {"4x5", "Portrait (4:5)", 5, 4},
    {"16x9", "Landscape (16:9)", 9, 16},
}};

struct CropSize {
  std::uint32_t width;
  std::uint32_t height;
  bool operator==(const CropSize&) const = default;
};
// The largest part of a width x height picture with the shape's proportions.
CropSize crop_size(std::uint32_t width, std::uint32_t height, const CropShape& shape);

// The stem a variant is named after: a trailing "__v<digits>" removed, so
// cropping a variant makes a sibling, never a name with two suffixes.
std::string variant_base(std::string_view stem);

struct CropVariant {
  std::filesystem::path path;
  std::string preview;  // a data address, empty for a file too big to show
};
// Errors: "unsupported image type", "could not read image size: {}",
// "ran out of variant numbers", "crop failed", and those of the preview.
base::Result<CropVariant> crop_image_variant(const std::filesystem::path& source, const CropShape& shape);

}  // namespace tv
