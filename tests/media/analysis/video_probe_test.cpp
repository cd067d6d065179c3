/*
 * Checks what probing a video file reports, its size, time base and duration, and how the error
 * chain names the file when probing fails.
 */
#include "media/analysis/video_probe.h"

#include <gtest/gtest.h>

#include "media/media_fixtures.h"
#include "support/testsupport.h"

namespace tv {
namespace {

TEST(VideoProbeTest, ReadsTimeBaseDurationAndDecoderSize) {
  auto probe = probe_video_stream(media_fixtures::path("v3.mp4"));
  ASSERT_TRUE(probe.ok()) << probe.error().chain();
  EXPECT_EQ(probe->width, 320u);
  EXPECT_EQ(probe->height, 240u);
  EXPECT_GT(probe->time_base_num, 0);
  EXPECT_GT(probe->time_base_den, 0);
  EXPECT_NEAR(probe->duration_secs, 3.0, 0.1);
}

TEST(VideoProbeTest, ARawStreamHasNoDurationButASize) {
  auto probe = probe_video_stream(media_fixtures::path("raw.h264"));
  ASSERT_TRUE(probe.ok()) << probe.error().chain();
  // A raw H.264 stream has no container to hold a duration, so 0 means unknown here, while the
  // size still comes out.
  EXPECT_EQ(probe->duration_secs, 0.0);
  EXPECT_EQ(probe->width, 160u);
  EXPECT_EQ(probe->height, 120u);
}

TEST(VideoProbeTest, FailuresNameTheFile) {
  testsupport::TempDir dir;
  const auto text = dir.path() / "notes.mp4";
  testsupport::write_text(text, "not a video at all");
  const auto audio = media_fixtures::path("tone.m4a");
  // The audio file opens but holds no video stream, so its message differs from the two that fail
  // to open. Those prefixes end in a colon because the reason after it is left open.
  struct Case {
    std::filesystem::path path;
    std::string chain_prefix;
  } cases[] = {
      {audio, "no video stream in " + audio.string()},
      {text, "open " + text.string() + ": "},
      {dir.path() / "missing.mp4", "open " + (dir.path() / "missing.mp4").string() + ": "},
  };
  for (const auto& c : cases) {
    auto probe = probe_video_stream(c.path);
    ASSERT_FALSE(probe.ok()) << c.path;
    EXPECT_EQ(probe.error().chain().rfind(c.chain_prefix, 0), 0u) << probe.error().chain();
  }
}

}  // namespace
}  // namespace tv
