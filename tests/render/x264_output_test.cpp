// The encoding steps' whole command lines, byte for byte: they share one
// builder for their H.264 settings, and a change meant for one of them must
// not slip into the others unseen.
#include "render/x264_output.h"

#include <gtest/gtest.h>

#include "render/cut_plan.h"
#include "render/render_driver.h"
#include "render/trim_crop.h"

namespace tv::render {
namespace {

using Args = std::vector<std::string>;

// Each case pairs the arguments a step returns with the full list expected of it. Comparing whole
// vectors makes a changed order, an extra argument or a missing one fail as surely as a changed
// value.
TEST(X264Output, EachEncodingStepKeepsItsArguments) {
  const Args colour = {"-pix_fmt", "yuv420p",    "-colorspace", "bt709",        "-color_primaries",
                       "bt709",    "-color_trc", "bt709",       "-color_range", "tv"};
  // Joins the pieces in the order given, so the shared colour block can sit between the video and
  // audio settings of each step.
  auto cat = [](std::initializer_list<Args> parts) {
    Args out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    const char* step;
    Args got;
    Args want;
  };
  // The cases differ on purpose: cut encodes sound to AAC at 192k, while crop and merge copy it.
  // Merge uses the veryfast preset and sets no thread count, where the other two use fast with 4
  // threads.
  const Case cases[] = {
      {"cut", common_encoding_arguments(),
       cat({{"-c:v", "libx264", "-preset", "fast", "-crf", "16", "-threads", "4"},
            colour,
            {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart"}})},
      {"crop", crop_arguments("/v/in.mp4", "crop=2:2:0:0", "/v/.in.crop-tmp.mp4"),
       cat({{"-hide_banner", "-loglevel", "error", "-y", "-progress", "pipe:1", "-nostats", "-i",
             "/v/in.mp4", "-vf", "crop=2:2:0:0", "-c:v", "libx264", "-preset", "fast", "-crf", "16",
             "-threads", "4"},
            colour,
            {"-c:a", "copy", "-movflags", "+faststart", "/v/.in.crop-tmp.mp4"}})},
      {"merge", merge_arguments("/k/base.mp4", "/k/overlay.mov", "/c/out.mp4"),
       cat({{"-hide_banner",
             "-loglevel",
             "error",
             "-y",
             "-i",
             "/k/base.mp4",
             "-i",
             "/k/overlay.mov",
             "-filter_complex",
             "[0:v][1:v]overlay=shortest=1[outv]",
             "-map",
             "[outv]",
             "-map",
             "0:a?",
             "-map_chapters",
             "-1",
             "-map_metadata",
             "-1",
             "-c:v",
             "libx264",
             "-preset",
             "veryfast",
             "-crf",
             "16"},
            colour,
            {"-c:a", "copy", "-movflags", "+faststart", "/c/out.mp4"}})},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every step that changed, by
  // name.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.step;
}

}  // namespace
}  // namespace tv::render
