#pragma once
// The few stream facts that scene detection, the partial scene save and face
// detection need before they start an ffmpeg run, read once with the FFmpeg
// libraries and without decoding a frame.

#include <cstdint>
#include <filesystem>

#include "base/error.h"

namespace tv {

struct VideoProbe {
  std::int64_t time_base_num = 0;  // of the best video stream
  std::int64_t time_base_den = 1;  // never 0
  double duration_secs = 0.0;      // the container's; 0 when it does not know
  std::uint32_t width = 0;         // as the opened decoder reports, never 0
  std::uint32_t height = 0;
};

// Errors (causes joined by ": " in logs): "open {path}: {ffmpeg}",
// "no video stream in {path}", "read codec parameters: ...",
// "decode video parameters: ...", "probe: width/height are zero",
// "time_base denominator is 0".
base::Result<VideoProbe> probe_video_stream(const std::filesystem::path& video);

}  // namespace tv
