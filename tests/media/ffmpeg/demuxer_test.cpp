/*
 * Opens generated media files and checks which stream is picked and how the error message begins
 * when a file is unusable. FFmpeg is first initialised from several threads at once, then a video
 * is opened; the error cases go straight to opening.
 */
#include "media/ffmpeg/demuxer.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testsupport.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace tv {
namespace {

TEST(DemuxerTest, OpensAVideoAndPicksItsVideoStream) {
  testsupport::TempDir dir;
  auto path = testsupport::make_test_video(dir.path() / "v.mp4", {.seconds = 1.0});
  // Several threads may be first; all of them wait for the one set-up.
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([] { EXPECT_TRUE(init_ffmpeg_once().ok()); });
  for (auto& t : threads) t.join();

  auto d = open_demuxer(path.string());
  ASSERT_TRUE(d.ok()) << d.error().chain();
  // The index is used on the streams array in the next statement, so a negative one has to stop
  // the test here.
  ASSERT_GE(d->video_stream, 0);
  EXPECT_EQ(d->input->streams[d->video_stream]->codecpar->codec_type, AVMEDIA_TYPE_VIDEO);
}

// The audio file opens well and fails only when a video stream is looked for, hence its different
// message.
TEST(DemuxerTest, ErrorsNameTheFile) {
  testsupport::TempDir dir;
  auto audio = testsupport::make_test_audio(dir.path() / "a.m4a", 1.0);
  testsupport::write_text(dir.path() / "junk.mp4", "not a video");
  struct Case {
    std::filesystem::path path;
    std::string expected;
  } cases[] = {
      {audio, "no video stream in " + audio.string()},
      {dir.path() / "junk.mp4", "open " + (dir.path() / "junk.mp4").string()},
      {dir.path() / "missing.mp4", "open " + (dir.path() / "missing.mp4").string()},
  };
  for (const auto& c : cases) {
    auto d = open_demuxer(c.path.string());
    ASSERT_FALSE(d.ok()) << c.path;
    // rfind with position 0 tests for a prefix, leaving open whatever detail follows the file's
    // name.
    EXPECT_EQ(d.error().message().rfind(c.expected, 0), 0u) << d.error().message();
  }
}

}  // namespace
}  // namespace tv
