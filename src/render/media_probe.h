#pragma once
// What the render needs to know of a source file when no scene report says it:
// the frame size, the length and whether there is any sound.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tv::render {

struct MediaFacts {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double duration_secs = 0.0;  // 0 when the container does not say
  bool has_audio = false;
};

// Opens the file with libavformat and reads its stream headers. Nothing when
// it cannot be opened or holds no video stream.
std::optional<MediaFacts> probe_media(const std::filesystem::path& path);

}  // namespace tv::render
