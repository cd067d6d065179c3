// The trim and crop jobs against real ffmpeg, and against stand-ins that
// exit 0 without usable output or fail part-way: the video must survive and
// no hidden temporary may stay behind.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "app/tools.h"
#include "media/media_fixtures.h"
#include "render/media_probe.h"
#include "render/trim_crop.h"
#include "support/testsupport.h"

namespace tv::render {
namespace {

namespace fs = std::filesystem;
using testsupport::snapshot_tree;

TEST(TrimCropJob, TrimKeepsTheWindowAtTheSamePath) {
  testsupport::TempDir dir;
  const fs::path video = media_fixtures::copy("keys6.mp4", dir.path() / "my clip.mp4");
  auto st = run_trim_video_job(video, 2.0, 4.0, nullptr);
  ASSERT_TRUE(st.ok()) << st.error().chain();
  auto facts = probe_media(video);
  ASSERT_TRUE(facts.has_value());
  EXPECT_NEAR(facts->duration_secs, 2.0, 0.2);
  EXPECT_EQ(snapshot_tree(dir.path()).size(), 1u) << "only the video is left";
}

TEST(TrimCropJob, CropMakesTheFrameSmaller) {
  testsupport::TempDir dir;
  const fs::path video = media_fixtures::copy("wide640.mp4", dir.path() / "wide.mp4");
  auto st = run_crop_video_job(video, 0.25f, 0.25f, 0.5f, 0.5f, nullptr);
  ASSERT_TRUE(st.ok()) << st.error().chain();
  auto facts = probe_media(video);
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->width, 320u);
  EXPECT_EQ(facts->height, 180u);
  EXPECT_EQ(snapshot_tree(dir.path()).size(), 1u);
}

using Job = std::function<base::Status(const fs::path&, const std::atomic<bool>*)>;

const Job kTrim = [](const fs::path& v, const std::atomic<bool>* c) {
  return run_trim_video_job(v, 1.0, 2.0, nullptr, c);
};
const Job kCrop = [](const fs::path& v, const std::atomic<bool>* c) {
  return run_crop_video_job(v, 0.25f, 0.25f, 0.5f, 0.5f, nullptr, c);
};

// Whatever the stand-in ffmpeg does, the folder must end as it began and the
// error must say what went wrong.
TEST(TrimCropJob, BadOutputLeavesTheVideoAndNoTemporary) {
  struct Case {
    const char* name;
    const Job* job;
    const char* script;  // the stand-in's body; $out is its last argument, the output
    bool cancelled;
    const char* want_outer;  // prefix of the outermost message
    const char* want_cause;  // text somewhere in the chain
  };
  const Case cases[] = {
      {"trim: exit 0, nothing written", &kTrim, "exit 0", false, "trim \u2192", "wrote no output"},
      {"crop: exit 0, nothing written", &kCrop, "exit 0", false, "crop \u2192", "wrote no output"},
      {"trim: exit 0, empty file", &kTrim, ": > \"$out\"", false, "trim \u2192",
       "wrote no output"},
      {"crop: exit 0, bytes that are no video", &kCrop, "echo junk > \"$out\"", false,
       "crop \u2192", "has no duration"},
      {"trim: fails part-way", &kTrim, "echo half > \"$out\"; echo broken >&2; exit 1", false,
       "trim \u2192", "ffmpeg trim failed"},
      {"crop: cancelled while running", &kCrop, "echo half > \"$out\"; exec sleep 30", true,
       "crop \u2192", "crop cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    testsupport::FakeTools fakes;
    fakes.add_script("ffmpeg", std::string("for out; do :; done\n") + c.script);
    media_fixtures::ScopedEnv env(std::string(kFfmpegEnv).c_str(),
                                  fakes.path_of("ffmpeg").string());
    const fs::path video = media_fixtures::copy("wide640.mp4", dir.path() / "v.mp4");
    const auto before = snapshot_tree(dir.path());
    std::atomic<bool> cancel{c.cancelled};
    auto st = (*c.job)(video, &cancel);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message().rfind(c.want_outer, 0), 0u) << st.error().message();
    EXPECT_NE(st.error().chain().find(c.want_cause), std::string::npos) << st.error().chain();
    EXPECT_EQ(snapshot_tree(dir.path()), before);
  }
}

}  // namespace
}  // namespace tv::render
