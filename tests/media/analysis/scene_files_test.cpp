/*
 * Checks where a video's scene report and thumbnails are kept, and how they are written, read back
 * and replaced. A report is rounded before it is saved, so the tests compare the file with
 * round_scene_report of the input, not with the input itself. The thumbnail test runs the real
 * ffmpeg through a script that records its arguments.
 */
#include "media/analysis/scene_files.h"

#include <gtest/gtest.h>

#include "media/analysis/still_frame.h"
#include "media/import_status.h"
#include "media/media_fixtures.h"
#include "media/metadata_dir.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

TEST(SceneFilesTest, PathsLiveInTheMetadataFolder) {
  EXPECT_EQ(metadata_dir_path("/w/v/v.mp4"), "/w/v/metadata");
  EXPECT_EQ(metadata_dir_path("v.mp4"), "metadata");
  // An empty path and the root have no folder to build on, so both fall back to one fixed
  // temporary folder, while a bare file name gives a relative one.
  EXPECT_EQ(metadata_dir_path(""), "/tmp/tessarvolde-metadata");
  EXPECT_EQ(metadata_dir_path("/"), "/tmp/tessarvolde-metadata");
  EXPECT_EQ(scene_report_path("/w/v/v.mp4"), "/w/v/metadata/scenes.json");
  EXPECT_EQ(scene_thumb_path("/w/v/v.mp4", 0), "/w/v/metadata/thumbs/scene_0.webp");
  EXPECT_EQ(scene_thumb_path("/w/v/v.mp4", 12), "/w/v/metadata/thumbs/scene_12.webp");
}

TEST(SceneFilesTest, NumbersAreRoundedToSixDecimalsHalfAwayFromZero) {
  // Version 1 goes in and 2 comes out, so rounding also sets the schema version. The start
  // -0.0000005 is half a step in the sixth decimal and goes to -0.000001, not to zero.
  const SceneReport in{1, 12.3456789, 1920, 1080,
                       {Scene{-0.0000005, Face{0.5f, 1.0000004f, 2.25f, 3, 0.5f}}, Scene{2.5, {}}}};
  const SceneReport out = round_scene_report(in);
  EXPECT_EQ(out.schema_version, 2u);
  EXPECT_EQ(out.duration, 12.345679);
  EXPECT_EQ(out.scenes[0].start, -0.000001);
  EXPECT_EQ(out.scenes[0].face->score, 0.5f);
  EXPECT_EQ(out.scenes[0].face->y, 1.0f);
  EXPECT_EQ(out.scenes[1], in.scenes[1]);
  EXPECT_EQ(out.source_width, 1920u);
}

TEST(SceneFilesTest, WritingCreatesTheFolderAndStoresTheRoundedReport) {
  testsupport::TempDir dir;
  // Not even the v folder exists yet, so the write has to create two levels.
  const fs::path video = dir.path() / "v/v.mp4";
  const SceneReport report{7, 12.3456789, 640, 360, {Scene{0, {}}, Scene{1.25, Face{1, 2, 3, 4, 5}}}};
  ASSERT_TRUE(write_scene_report(video, report).ok());
  EXPECT_EQ(read_scene_report(video), round_scene_report(report));
  EXPECT_EQ(testsupport::read_text(scene_report_path(video)),
            serialize_scene_report(round_scene_report(report)));
  // Nothing but the report itself is left in the folder.
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(dir.path() / "v/metadata")) files.push_back(e.path());
  EXPECT_EQ(files, std::vector<fs::path>{scene_report_path(video)});
}

TEST(SceneFilesTest, APartialSaveNeedsTheProbeAndSetsTheScenesStage) {
  testsupport::TempHome home;
  const fs::path video = media_fixtures::add_video_folder(home.path(), "v", "v3.mp4");
  ASSERT_TRUE(save_scenes_partial(video, {Scene{0, {}}, Scene{1.5, {}}}, 3.0).ok());
  // 320 by 240 comes from probing the video, as the caller passes only scenes and a duration.
  EXPECT_EQ(read_scene_report(video),
            (SceneReport{2, 3.0, 320, 240, {Scene{0, {}}, Scene{1.5, {}}}}));
  EXPECT_EQ(read_import_status(video).scenes, StepStatus::done());

  const fs::path junk = home.path() / "j/j.mp4";
  testsupport::write_text(junk, "not a video");
  auto failed = save_scenes_partial(junk, {Scene{0, {}}}, 1.0);
  ASSERT_FALSE(failed.ok());
  // Searching with rfind from position 0 can match only at the start, so this pins the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(failed.error().chain().rfind("probe for partial-save dims: open " + junk.string(), 0),
            0u);
  EXPECT_FALSE(fs::exists(scene_report_path(junk)));
}

TEST(SceneFilesTest, ThumbnailsAre360PixelWebpsFromTheClampedTime) {
  testsupport::TempHome home;
  testsupport::FakeTools tools;
  tools.add_script("ffmpeg", "exec '" + media_fixtures::real_ffmpeg() + "' \"$@\"");
  media_fixtures::ScopedEnv env("TESSARVOLDE_FFMPEG", tools.path_of("ffmpeg").string());
  const fs::path video = media_fixtures::copy("v3.mp4", home.path() / "v/v.mp4");
  const fs::path thumb = scene_thumb_path(video, 0);
  // The negative time is raised to 0, which is why -ss below gets 0.000000.
  ASSERT_TRUE(extract_scene_thumb(video, thumb, -3.2).ok());
  EXPECT_EQ(sniff_still_image(thumb), StillImageKind::Webp);
  auto calls = tools.calls("ffmpeg");
  ASSERT_EQ(calls.size(), 1u);
  // The last argument, the output path, is left out of the comparison. scale=-2:360 fixes the
  // height and takes an even width that keeps the shape, so 320 by 240 becomes 480 by 360.
  const std::vector<std::string> head(calls[0].argv.begin(), calls[0].argv.end() - 1);
  EXPECT_EQ(head, (std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-ss", "0.000000",
                                            "-i", video.string(), "-frames:v", "1", "-vf",
                                            "scale=-2:360", "-c:v", "libwebp", "-quality", "70",
                                            "-an", "-sn", "-dn", "-y"}));

  // Past the end ffmpeg writes no picture; the old thumbnail stays.
  const std::string before = testsupport::read_text(thumb);
  auto past_end = extract_scene_thumb(video, thumb, 60.0);
  ASSERT_FALSE(past_end.ok());
  EXPECT_EQ(past_end.error().message(), "ffmpeg thumbnail extract failed");
  EXPECT_EQ(testsupport::read_text(thumb), before);
}

}  // namespace
}  // namespace tv
