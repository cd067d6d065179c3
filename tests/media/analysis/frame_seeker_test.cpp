#include "media/analysis/frame_seeker.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/process.h"
#include "media/analysis/face_phase.h"
#include "media/analysis/still_frame.h"
#include "media/analysis/video_probe.h"
#include "media/media_fixtures.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FrameSeekerTest : public ::testing::Test {
 protected:
  // A 4 s test pattern made with the real tool; `args` go before the output.
  // What comes out depends on the arguments alone: made once per build.
  fs::path make(const std::string& name, std::vector<std::string> args) {
    const fs::path out = home_.path() / "made" / name;
    std::vector<std::string> recipe = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=4"};
    recipe.insert(recipe.end(), args.begin(), args.end());
    testsupport::run_ffmpeg_once(out, recipe);
    EXPECT_TRUE(fs::exists(out)) << name;
    return out;
  }

  testsupport::TempHome home_;
};

// Every kind of file decoded here gives, at every time, the frame the tool
// gives, and the same thumbnail file: frames reordered by B-frames (where the
// tool seeks earlier), a start time above zero, key frames every 1.6 s, times
// on a key frame, between frames and past the end, other codecs and
// containers.
TEST_F(FrameSeekerTest, GivesTheToolsFramesAndThumbnails) {
  const std::vector<std::string> x264 = {"-c:v", "libx264", "-preset", "veryfast", "-g", "48",
                                         "-pix_fmt", "yuv420p"};
  std::vector<std::string> offset = x264;
  offset.insert(offset.end(), {"-output_ts_offset", "1.5"});
  std::vector<std::string> full_range = {"-c:v", "libx264", "-preset", "veryfast",
                                         "-pix_fmt", "yuvj422p"};
  const std::vector<fs::path> videos = {
      make("reordered.mp4", x264),
      make("late-start.mkv", offset),
      make("full-range.mp4", full_range),
      media_fixtures::copy("play.webm", home_.path() / "fixtures/play.webm"),
      media_fixtures::copy("keys6.mp4", home_.path() / "fixtures/keys6.mp4"),
  };
  const std::vector<double> times = {0.0, 1.6, 1.61, 2.9, 3.97, 5.5, 30.0};
  for (const fs::path& video : videos) {
    auto probe = probe_video_stream(video);
    ASSERT_TRUE(probe.ok()) << video;
    auto seeker = FrameSeeker::open(video);
    ASSERT_TRUE(seeker.ok()) << seeker.error().chain();
    ASSERT_TRUE(seeker->has_value()) << video;
    for (double t : times) {
      SCOPED_TRACE(video.filename().string() + " at " + std::to_string(t));
      const fs::path ours = home_.path() / "thumbs/ours.webp";
      const fs::path tools = home_.path() / "thumbs/tools.webp";
      fs::create_directories(ours.parent_path());
      bool ours_made = false, tools_made = false;
      auto here = (*seeker)->gray_at(t, probe->width, probe->height, &ours, &ours_made);
      auto tool = extract_gray_frame(video, t, probe->width, probe->height, &tools, &tools_made);
      ASSERT_EQ(here.ok(), tool.ok()) << (here.ok() ? tool.error() : here.error()).chain();
      if (!here.ok()) continue;
      EXPECT_TRUE(*here == *tool);
      ASSERT_TRUE(ours_made && tools_made);
      EXPECT_TRUE(file_bytes(ours) == file_bytes(tools));
      std::error_code ec;
      fs::remove(ours, ec);
      fs::remove(tools, ec);
    }
  }
}

// What the tool would turn upright, or whose timestamps may jump, is left
// to it.
TEST_F(FrameSeekerTest, LeavesTurnedPicturesAndJumpingTimestampsToTheTool) {
  const fs::path plain = make("plain.mp4", {"-c:v", "libx264", "-preset", "ultrafast"});
  const fs::path turned = home_.path() / "made/turned.mp4";
  base::RunOptions remux;
  remux.argv = {media_fixtures::real_ffmpeg(), "-nostdin", "-loglevel", "error", "-y", "-i",
                plain.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90", turned.string()};
  auto remuxed = base::run(remux);
  ASSERT_TRUE(remuxed.ok() && remuxed->success());
  const std::vector<fs::path> videos = {
      turned,
      make("stream.ts", {"-c:v", "libx264", "-preset", "ultrafast"}),
  };
  for (const fs::path& video : videos) {
    auto seeker = FrameSeeker::open(video);
    ASSERT_TRUE(seeker.ok()) << seeker.error().chain();
    EXPECT_FALSE(seeker->has_value()) << video;
  }
  auto missing = FrameSeeker::open(home_.path() / "missing.mp4");
  EXPECT_FALSE(missing.ok());
}

// A damaged file never crashes the reader: at every time it gives the
// tool's frame, or an error that leaves the frame to the tool. Where the
// tool fails on a stretch it can hardly decode, no frame is made here.
TEST_F(FrameSeekerTest, DamagedFilesGiveTheToolsFrameOrLeaveItToTheTool) {
  const fs::path whole = make("whole.mp4", {"-c:v", "libx264", "-preset", "veryfast", "-g", "30",
                                            "-pix_fmt", "yuv420p", "-movflags", "+faststart"});
  const std::string bytes = file_bytes(whole);
  auto write = [&](const std::string& name, const std::string& content) {
    const fs::path p = home_.path() / "made" / name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  };
  std::string scribbled = bytes;
  for (std::size_t k = bytes.size() * 2 / 5; k < bytes.size() * 2 / 5 + 4096; ++k) scribbled[k] = '\xff';
  std::string holed = bytes;
  for (std::size_t k = bytes.size() / 3; k < bytes.size() * 2 / 3; ++k) holed[k] = 0;
  const std::vector<fs::path> videos = {
      write("truncated.mp4", bytes.substr(0, bytes.size() * 11 / 20)),
      write("scribbled.mp4", scribbled),
      write("holed.mp4", holed),
  };
  int made_here = 0;
  for (const fs::path& video : videos) {
    auto probe = probe_video_stream(video);
    ASSERT_TRUE(probe.ok()) << video;
    auto seeker = FrameSeeker::open(video);
    ASSERT_TRUE(seeker.ok() && seeker->has_value()) << video;
    for (double t : {0.0, 1.0, 1.5, 2.2, 2.9, 3.5}) {
      SCOPED_TRACE(video.filename().string() + " at " + std::to_string(t));
      auto here = (*seeker)->gray_at(t, probe->width, probe->height);
      auto tool = extract_gray_frame(video, t, probe->width, probe->height);
      if (here.ok()) {
        ++made_here;
        ASSERT_TRUE(tool.ok());
        EXPECT_TRUE(*here == *tool);
      }
    }
  }
  // The undamaged stretches are still decoded here.
  EXPECT_GE(made_here, 6);
}

}  // namespace
}  // namespace tv
