#pragma once
// Bringing a picked picture into the workspace's images folder, and listing
// that folder for the Images pane and the post composer's picker.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace tv {

// One row of the listing; an image whose own file went to the cloud still has
// a row while its thumbnail and sidecar stay (`local` false).
struct LibraryImage {
  // Kept as text: a path object also holds each of its components, about
  // 900 bytes an image, and a listing can hold tens of thousands.
  std::string path;
  std::string file_name;
  std::string url;
  std::optional<std::string> thumb_url;
  std::uint64_t bytes = 0;
  std::uint64_t imported_at = 0;
  float aspect = 1.0f;
  bool local = false;

  bool operator==(const LibraryImage&) const = default;
};

// Copies the picture in under a fresh UUID and a lower-case extension, then
// makes its thumbnail and seeds its sidecar; a failure of either is only
// logged. What a failed copy made is removed. Errors: "not an image: {}",
// "not a regular file: {}", the images folder's error, "fallback copy {} ->
// {}" with the cause. Blocks.
base::Result<std::filesystem::path> import_image_file(const std::filesystem::path& src);

// Every image of the folder, newest import first, then by file name. Never
// fails: an unreachable folder lists nothing. Blocks.
std::vector<LibraryImage> list_images();
// The same for a given folder (the benchmark and tests list their own).
std::vector<LibraryImage> list_images_in(const std::filesystem::path& dir);

}  // namespace tv
