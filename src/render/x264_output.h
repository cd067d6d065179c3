#pragma once
// The H.264 output settings every encoding ffmpeg step of the render shares
// (the cut, the crop job and the merge): one builder, so the colour tags and
// quality cannot drift apart between them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::render {

struct X264Output {
  // x264 speed preset: "fast" where the picture is re-cut, "veryfast" for
  // the merge, whose input is already the final picture.
  std::string_view preset = "fast";
  // Encoder threads; nothing leaves ffmpeg's own choice.
  std::optional<int> threads{};
  // Re-encode the sound as AAC at 192 kb/s, or copy it as it stands.
  bool copy_audio = false;
};

// From "-c:v libx264" to "-movflags +faststart": BT.709 limited-range 4:2:0
// at CRF 16, then the audio codec; the output path is left to the caller.
std::vector<std::string> x264_output_arguments(const X264Output& o);

}  // namespace tv::render
