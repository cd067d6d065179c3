/*
 * Builds the encoder part of an ffmpeg command as separate arguments. ffmpeg applies such options
 * to the output path that follows them, so callers put them after the input and right before that
 * path.
 */
#include "render/x264_output.h"

namespace tv::render {

std::vector<std::string> x264_output_arguments(const X264Output& o) {
  std::vector<std::string> args = {"-c:v", "libx264", "-preset", std::string(o.preset),
                                   "-crf", "16"};
  if (o.threads) args.insert(args.end(), {"-threads", std::to_string(*o.threads)});
  args.insert(args.end(), {"-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries",
                           "bt709", "-color_trc", "bt709", "-color_range", "tv"});
  if (o.copy_audio) {
    args.insert(args.end(), {"-c:a", "copy"});
  } else {
    args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
  }
  // Moves the index to the front of the file, so playback can start before all of it is read.
  args.insert(args.end(), {"-movflags", "+faststart"});
  return args;
}

}  // namespace tv::render
