#pragma once
// The "metadata" folder beside a video file, which holds everything derived
// from the video (transcript, scene report and thumbnails, generated texts).

#include <filesystem>

namespace tv {

// <video folder>/metadata; a bare file name gives the relative "metadata",
// and a path with no parent at all (empty, or the root) the shared fallback
// /tmp/tessarvolde-metadata. Creates nothing.
std::filesystem::path metadata_dir_path(const std::filesystem::path& video);

}  // namespace tv
