#pragma once
// A still picture written as WebP in this process, the way an ffmpeg tool run
// with "-frames:v 1 -c:v libwebp -quality 70" into a ".webp" file writes it:
// the same encoder, options and muxer, so the same bytes land.

#include <filesystem>
#include <string>

#include "base/error.h"

extern "C" {
#include <libavutil/rational.h>
}

struct AVFrame;

namespace tv {

// `chain` followed by the pixel formats the encoder takes, as the tool ends
// an output's filters before its encoder.
std::string webp_still_chain(const std::string& chain);

// Encodes `frame` (one of the formats the chain above lets out) into `out`.
// `frame_rate` stamps the encoder as the tool stamps it (the stream's rate).
// Errors: "webp: {what}: {ffmpeg's text}".
base::Status write_webp_still(const AVFrame& frame, AVRational frame_rate,
                              const std::filesystem::path& out);

}  // namespace tv
