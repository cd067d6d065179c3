#pragma once
// Cover images of videos, beside the video file.

#include <filesystem>
#include <optional>

namespace tv {

// "<stem>-cover.webp", else "<stem>-cover.jpg", in the video's folder, when it
// exists. Prints and creates nothing.
std::optional<std::filesystem::path> cover_existing_for(const std::filesystem::path& video);

}  // namespace tv
