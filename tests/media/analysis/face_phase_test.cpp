#include "media/analysis/face_phase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "base/process.h"
#include "media/analysis/face_detector.h"
#include "media/analysis/face_model.h"
#include "media/analysis/scene_files.h"
#include "media/analysis/still_frame.h"
#include "media/analysis/video_probe.h"
#include "media/media_fixtures.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

std::vector<Scene> scenes_at(std::initializer_list<double> starts) {
  std::vector<Scene> out;
  for (double s : starts) out.push_back(Scene{s, {}});
  return out;
}

class FacePhaseTest : public ::testing::Test {
 protected:
  testsupport::TempHome home_;
  std::atomic<bool> cancel_{false};
  std::vector<double> progress_;
  ProgressFn record_ = [this](double f) { progress_.push_back(f); };
};

TEST_F(FacePhaseTest, FindsTheFaceOnThePhotoAndNoneOnTheTestPattern) {
  const fs::path face = media_fixtures::copy("face.mp4", home_.path() / "f/face.mp4");
  auto found = detect_faces_in_scenes(face, scenes_at({0.5}), cancel_, record_);
  ASSERT_TRUE(found.ok()) << found.error().chain();
  auto probe = probe_video_stream(face);
  ASSERT_TRUE(probe.ok());
  EXPECT_EQ(found->source_size, std::make_pair(probe->width, probe->height));
  ASSERT_EQ(found->faces.size(), 1u);
  ASSERT_TRUE(found->faces[0].has_value());
  const Face& f = *found->faces[0];
  EXPECT_GE(f.w, 40.f);
  EXPECT_GE(f.x, 0.f);
  EXPECT_LE(f.x + f.w, static_cast<float>(probe->width));
  EXPECT_LE(f.y + f.h, static_cast<float>(probe->height));
  EXPECT_EQ(progress_, (std::vector<double>{1.0, 1.0}));
  // The thumbnail came from the same run.
  EXPECT_EQ(sniff_still_image(scene_thumb_path(face, 0)), StillImageKind::Webp);
  EXPECT_EQ(probe_video_stream(scene_thumb_path(face, 0))->height, 360u);

  const fs::path pattern = media_fixtures::copy("v3.mp4", home_.path() / "p/pattern.mp4");
  auto none = detect_faces_in_scenes(pattern, scenes_at({0.0, 1.0, 2.0}), cancel_, record_);
  ASSERT_TRUE(none.ok()) << none.error().chain();
  ASSERT_EQ(none->faces.size(), 3u);
  for (const auto& f : none->faces) EXPECT_FALSE(f.has_value());
}

// Scenes are looked at together: each face still lands in its own scene and
// is the one that scene's frame gives when looked at alone.
TEST_F(FacePhaseTest, ScenesLookedAtTogetherKeepTheirOwnFaces) {
  // The face, blacked out in the second half of every other second.
  const fs::path video = home_.path() / "m/mixed.mp4";
  fs::create_directories(video.parent_path());
  base::RunOptions make;
  make.argv = {media_fixtures::real_ffmpeg(), "-nostdin", "-loglevel", "error", "-y",
               "-stream_loop", "1", "-i", media_fixtures::path("face.mp4").string(), "-vf",
               "drawbox=c=black:t=fill:enable='gte(mod(t,1),0.5)'", "-c:v", "libx264", "-preset",
               "ultrafast", "-pix_fmt", "yuv420p", video.string()};
  auto made = base::run(make);
  ASSERT_TRUE(made.ok() && made->success());
  const std::vector<Scene> scenes = scenes_at({0.0, 0.5, 1.0, 2.5, 0.25, 3.75});
  auto found = detect_faces_in_scenes(video, scenes, cancel_, record_);
  ASSERT_TRUE(found.ok()) << found.error().chain();
  ASSERT_EQ(found->faces.size(), scenes.size());

  auto probe = probe_video_stream(video);
  ASSERT_TRUE(probe.ok());
  auto detector = FaceDetector::create();
  ASSERT_TRUE(detector.ok());
  for (std::size_t k = 0; k < scenes.size(); ++k) {
    const bool blacked = std::fmod(scenes[k].start, 1.0) >= 0.5;
    EXPECT_EQ(found->faces[k].has_value(), !blacked) << "scene " << k;
    auto frame = extract_gray_frame(video, scenes[k].start, probe->width, probe->height);
    ASSERT_TRUE(frame.ok()) << frame.error().chain();
    EXPECT_EQ(found->faces[k], detector->best_face(reinterpret_cast<const std::uint8_t*>(frame->data()),
                                                   probe->width, probe->height))
        << "scene " << k;
  }
  // Progress still counts the scenes in order.
  ASSERT_EQ(progress_.size(), scenes.size() + 1);
  for (std::size_t k = 0; k < scenes.size(); ++k)
    EXPECT_DOUBLE_EQ(progress_[k], static_cast<double>(k + 1) / static_cast<double>(scenes.size()));
}

// Scenes start with a cached face that the test pattern will not confirm, so
// a checkpoint shows as the faces it has cleared so far.
TEST_F(FacePhaseTest, ChecksTheReportEveryTwentyFiveScenesButNotAfterTheLast) {
  // Blank frames from a plain script keep 51 scenes quick; the detector is real.
  const fs::path blank = home_.path() / "blank-frames";
  testsupport::write_text(blank, "#!/bin/sh\nexec head -c 76800 /dev/zero\n");
  fs::permissions(blank, fs::perms::owner_all);
  media_fixtures::ScopedEnv env("TESSARVOLDE_FFMPEG", blank.string());
  const fs::path video = media_fixtures::copy("v3.mp4", home_.path() / "p/pattern.mp4");
  const Face marker{1, 2, 3, 4, 9};
  std::vector<Scene> scenes;
  for (int i = 0; i < 51; ++i) {
    scenes.push_back(Scene{0.05 * i, marker});
    // Existing thumbnails are not made again, which keeps this quick.
    testsupport::write_text(scene_thumb_path(video, i), "thumb");
  }
  ASSERT_TRUE(write_scene_report(video, SceneReport{2, 3.25, 320, 240, scenes}).ok());

  auto cleared = [&] {
    auto report = read_scene_report(video);
    EXPECT_TRUE(report);
    if (!report) return -1;
    EXPECT_EQ(report->duration, 3.25);
    int n = 0;
    while (n < 51 && !report->scenes[n].face) ++n;
    for (int k = n; k < 51; ++k) EXPECT_EQ(report->scenes[k].face, marker) << k;
    return n;
  };
  std::map<int, int> cleared_at;  // scenes done -> faces cleared on disk
  auto found = detect_faces_in_scenes(video, scenes, cancel_, [&](double f) {
    const int done = static_cast<int>(f * 51 + 0.5);
    if (done == 25 || done == 26 || done == 50 || (f == 1.0 && !cleared_at.count(51)))
      cleared_at[done] = cleared();
  }, SceneFrameSource::ToolRuns);
  ASSERT_TRUE(found.ok()) << found.error().chain();
  EXPECT_EQ(found->faces.size(), 51u);
  // Progress comes before the checkpoint of the same scene.
  EXPECT_EQ(cleared_at, (std::map<int, int>{{25, 0}, {26, 25}, {50, 25}, {51, 50}}));
}

// The test pattern, with an ffmpeg that succeeds without writing a byte.
class FacePhaseSilentToolTest : public FacePhaseTest {
 protected:
  FacePhaseSilentToolTest() { tools.add("ffmpeg"); }
  testsupport::FakeTools tools;
  media_fixtures::ScopedEnv env{"TESSARVOLDE_FFMPEG", tools.path_of("ffmpeg").string()};
  const fs::path video = media_fixtures::copy("v3.mp4", home_.path() / "p/pattern.mp4");
  testsupport::DiagCapture diag;
};

TEST_F(FacePhaseSilentToolTest, AFrameThatCannotBeHadLeavesTheSceneWithoutAFace) {
  auto found = detect_faces_in_scenes(video, scenes_at({-2.5, 1.25}), cancel_, record_,
                                     SceneFrameSource::ToolRuns);
  ASSERT_TRUE(found.ok()) << found.error().chain();
  EXPECT_EQ(found->faces, (std::vector<std::optional<Face>>{std::nullopt, std::nullopt}));
  EXPECT_EQ(progress_, (std::vector<double>{0.5, 1.0, 1.0}));
  EXPECT_TRUE(diag.contains(
      "[face] scene 0 t=0.000: frame extract returned 0 bytes, expected 76800"));
  EXPECT_TRUE(diag.contains("[face] scene 1 t=1.250: frame extract returned 0 bytes"));
  EXPECT_TRUE(diag.contains("[thumb] scene 0: ffmpeg thumbnail extract failed"));
  // A negative start is looked at from 0; the seek has six decimals. Scenes
  // are looked at together, so the runs come in any order.
  std::set<std::string> seeks;
  for (const auto& call : tools.calls("ffmpeg")) {
    ASSERT_GT(call.argv.size(), 4u);
    EXPECT_EQ(call.argv[3], "-ss");
    seeks.insert(call.argv[4]);
  }
  EXPECT_EQ(seeks, (std::set<std::string>{"0.000000", "1.250000"}));
}

// Scenes are decoded here; one this process cannot decode (past the end)
// is still the tool's to try, so its verdict stays the tool's.
TEST_F(FacePhaseSilentToolTest, AFrameNotDecodedHereIsLeftToTheTool) {
  auto found = detect_faces_in_scenes(video, scenes_at({-2.5, 1.25, 99.0}), cancel_, record_);
  ASSERT_TRUE(found.ok()) << found.error().chain();
  EXPECT_EQ(found->faces.size(), 3u);
  EXPECT_TRUE(diag.contains("[face] scene 2 t=99.000: left to ffmpeg: no frame at or after 99.000000"));
  EXPECT_TRUE(diag.contains("[face] scene 2 t=99.000: frame extract returned 0 bytes"));
  EXPECT_FALSE(diag.contains("[face] scene 0"));
  EXPECT_FALSE(diag.contains("[face] scene 1"));
  // The decoded scenes got their thumbnails from their own frames.
  EXPECT_EQ(sniff_still_image(scene_thumb_path(video, 0)), StillImageKind::Webp);
  EXPECT_EQ(sniff_still_image(scene_thumb_path(video, 1)), StillImageKind::Webp);
  for (const auto& call : tools.calls("ffmpeg")) {
    ASSERT_GT(call.argv.size(), 4u);
    EXPECT_EQ(call.argv[4], "99.000000");
  }
  EXPECT_FALSE(tools.calls("ffmpeg").empty());
}

TEST_F(FacePhaseTest, CancellingStopsBeforeTheNextSceneOnly) {
  const fs::path video = media_fixtures::copy("v3.mp4", home_.path() / "p/pattern.mp4");
  cancel_ = true;
  auto stopped = detect_faces_in_scenes(video, scenes_at({0, 1}), cancel_, record_);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().chain(), "cancelled");

  // Raised once the last scene has started, it lets the phase finish.
  cancel_ = false;
  auto finished = detect_faces_in_scenes(video, scenes_at({0, 1}), cancel_, [&](double f) {
    if (f >= 0.5) cancel_ = true;
  });
  EXPECT_FALSE(finished.ok());
  cancel_ = false;
  auto last = detect_faces_in_scenes(video, scenes_at({0, 1}), cancel_, [&](double f) {
    if (f == 1.0) cancel_ = true;
  });
  EXPECT_TRUE(last.ok());
}

TEST_F(FacePhaseTest, TheModelComesFromTheCacheElseTheSystemAndIsNeverDownloaded) {
  auto loads_xml = [](const fs::path& p) { return p.extension() == ".xml" && fs::file_size(p) > 100; };
  auto cache = face_model_cache_dir();
  ASSERT_TRUE(cache.ok());
  EXPECT_EQ(*cache, home_.path() / "Library/Caches/Tessarvolde");

  auto system = find_face_model(loads_xml);
  ASSERT_TRUE(system.ok()) << system.error().chain();
  EXPECT_EQ(system->filename(), kFaceModelName);
  EXPECT_NE(system->parent_path(), *cache);

  // A damaged cached copy is passed over; a good one wins.
  testsupport::write_text(*cache / kFaceModelName, "<damaged/>");
  EXPECT_EQ(*find_face_model(loads_xml), *system);
  fs::copy_file(*system, *cache / kFaceModelName, fs::copy_options::overwrite_existing);
  EXPECT_EQ(*find_face_model(loads_xml), *cache / kFaceModelName);

  auto none = find_face_model([](const fs::path&) { return false; });
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().chain(), "face model not found");

  unsetenv("HOME");
  auto no_home = find_face_model(loads_xml);
  ASSERT_FALSE(no_home.ok());
  EXPECT_EQ(no_home.error().chain(), "HOME not set");
}

}  // namespace
}  // namespace tv
