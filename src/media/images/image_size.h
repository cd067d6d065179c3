#pragma once
// Picture sizes read from file headers alone (PNG, JPEG, GIF, BMP, TIFF,
// WebP, HEIF): listing thousands of images must not decode any of them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tv {

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The size the header states, when the format is known and the header is
// whole. Reads a bounded prefix, so a huge or lying file costs no more.
std::optional<ImageSize> sniff_image_size(std::string_view head);
std::optional<ImageSize> read_image_size(const std::filesystem::path& file);

// width / height, or 1.0 when the size is unknown or either side is 0.
float image_aspect(const std::filesystem::path& file);

}  // namespace tv
