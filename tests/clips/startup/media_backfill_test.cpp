/*
 * Checks the pass that makes missing pictures at startup: video covers, scene thumbnails, clip
 * covers and image thumbnails. The tests build a small library on disk, run the pass with real or
 * fake makers, and read the log lines and files it leaves. What already exists is not made again.
 * A source that gives no picture is dropped after its first failure of a kind and left alone at
 * later starts until its file changes, but a missing decoder is not held against it.
 */
#include "clips/startup/media_backfill.h"

#include <gtest/gtest.h>

#include "clips/clip_record.h"
#include "clips/clips_fixture.h"
#include "media/images/image_files.h"
#include "media/library/video_info.h"
#include "media/media_fixtures.h"
#include "media/scene_report.h"
#include "media/startup/picture_failures.h"
#include "support/fake_media_makers.h"
#include "support/testsupport.h"

namespace tv {
namespace {

using testing_support::kClip;
using testing_support::kVideo;
using testsupport::read_text;
using testsupport::snapshot_tree;
using testsupport::write_text;

// Builds the library on disk from small helpers, so each test can leave out just the pictures it
// wants made.
class MediaBackfillTest : public testing_support::WorkspaceTest {
 protected:
  // Every import step done: the backfill passes over a video still importing.
  static void mark_imported(VideoInfo& info) {
    // Sets the five steps after the download. Leaving one of them pending would make the pass skip
    // the video, and the test would see no attempts at all.
    for (StepStatus* stage : {&info.import_status.scenes, &info.import_status.faces,
                              &info.import_status.transcribing, &info.import_status.clips,
                              &info.import_status.clip_titles})
      *stage = StepStatus::done();
  }
  void write_clip(const std::string& video_uuid, const std::string& clip_uuid, std::int64_t start_ms,
                  std::int64_t end_ms) const {
    Clip clip;
    clip.uuid = clip_uuid;
    clip.video_uuid = video_uuid;
    clip.start_ms = start_ms;
    clip.end_ms = end_ms;
    // Clips are filed under their video's uuid and then their own, outside the video's library
    // folder.
    write_text(workspace() / "clips" / video_uuid / clip_uuid / "clip.json", serialize_clip(clip));
  }
  // An imported video's record and a scene report with scenes from `starts`.
  static void describe_video(const fs::path& video, const std::string& uuid, double duration,
                             const std::vector<double>& starts) {
    VideoInfo info;
    info.uuid = uuid;
    mark_imported(info);
    // In a helper a failed ASSERT returns from the helper only; the test that called it goes on,
    // with the failure recorded.
    ASSERT_TRUE(write_video_info(video, info).ok());
    SceneReport report;
    // The current version, since a report of another schema would not be used for thumbnails.
    report.schema_version = kSceneSchemaVersion;
    report.duration = duration;
    for (double start : starts) report.scenes.push_back({start, std::nullopt});
    write_text(scene_report_path(video), serialize_scene_report(report));
  }
  fs::path library() const { return workspace() / "original-videos"; }
  fs::path video() const { return library() / kVideo / (std::string(kVideo) + ".mp4"); }
  fs::path images() const { return workspace() / "images"; }

  // Lacks exactly one video cover, two scene thumbnails, one clip cover and one image thumbnail,
  // the counts the first test expects in the log. Everything else here is either complete or has
  // to be passed over.
  void make_library() {
    testsupport::make_test_video(video(), {.width = 160, .height = 120, .seconds = 1.0, .audio = false});
    // Two scenes, hence two thumbnails. The first starts before 0 to test that its time is brought
    // back into the video.
    describe_video(video(), kVideo, 1.0, {-0.5, 0.5});
    // From 0.2 s to 0.8 s, inside the one-second video, so a frame can be taken.
    write_clip(kVideo, kClip, 200, 800);
    // Passed over: a folder without a video, a video without a scene report.
    fs::create_directories(library() / "11111111-2222-4333-8444-555555555555");
    const std::string bare = "66666666-7777-4888-8999-aaaaaaaaaaaa";
    write_text(library() / bare / (bare + ".mp4"), "not decoded");
    // With its cover in place and no scene report there is nothing to make, so the unreadable file
    // is never given to a decoder.
    write_text(library() / bare / (bare + "-cover.webp"), "cover");

    testsupport::make_test_image(images() / "shot.png", 64, 48);
    // The extension is in capitals and the size is wrong. The pass has to correct both while it
    // keeps the title.
    write_text(images() / "shot.json", R"({"title":"Kept","orig_ext":"PNG","orig_bytes":12})");
    testsupport::make_test_image(images() / "done.jpg", 64, 48);
    write_text(images() / "done-small.webp", "thumb");
    // This image has its thumbnail and a complete record with the true size, so its sidecar must
    // stay the same byte for byte.
    ImageMeta done;
    done.orig_ext = "jpg";
    done.orig_bytes = fs::file_size(images() / "done.jpg");
    done.imported_at = 5;
    ASSERT_TRUE(write_image_meta(images() / "done.jpg", done).ok());
    write_text(images() / "orphan-small.webp", "a thumbnail is never an image");
  }

  testsupport::FakeMediaMakers fakes_;
};

TEST_F(MediaBackfillTest, MakesOnlyWhatIsMissingThenNothing) {
  make_library();
  // Taken before the pass, to be compared with the text afterwards.
  const auto done_sidecar = read_text(images() / "done.json");
  const MediaMakers makers = real_media_makers();
  {
    testsupport::DiagCapture diag;
    backfill_media_assets(makers);
    // Compares the whole log, so it fixes the order of the four kinds and also rules out extra
    // lines about the folders passed over.
    EXPECT_EQ(diag.lines(), (std::vector<std::string>{
                                "[library] backfilled 1 missing video cover(s)",
                                "[library] backfilled 2 missing scene thumbnail(s)",
                                "[clips] backfilled 1 missing clip cover(s)",
                                "[images] backfilled 1 image thumbnail(s)",
                            }));
  }
  EXPECT_TRUE(fs::exists(makers.video_cover_path(video())));
  EXPECT_TRUE(fs::exists(makers.scene_thumb_path(video(), 0)));  // at 0 s for a negative start
  EXPECT_TRUE(fs::exists(makers.scene_thumb_path(video(), 1)));
  EXPECT_TRUE(clip_cover_path(kVideo, kClip));
  EXPECT_TRUE(fs::exists(images() / "shot-small.webp"));
  // Image thumbnails lie beside the images; if one were taken for an image, each start would add a
  // thumbnail of a thumbnail.
  EXPECT_FALSE(fs::exists(images() / "orphan-small-small.webp"));
  const ImageMeta shot = read_image_meta(images() / "shot.png");
  EXPECT_EQ(shot.title, "Kept");
  EXPECT_EQ(shot.orig_ext, "png");
  EXPECT_EQ(shot.orig_bytes, fs::file_size(images() / "shot.png"));
  EXPECT_EQ(read_text(images() / "done.json"), done_sidecar);

  // The snapshot covers the whole home, so a second pass that rewrote any file with other content
  // would show.
  const auto before = snapshot_tree(home_.path());
  testsupport::DiagCapture diag;
  backfill_media_assets(makers);
  EXPECT_TRUE(diag.lines().empty());
  EXPECT_EQ(snapshot_tree(home_.path()), before);
}

TEST_F(MediaBackfillTest, FailuresAreLoggedPerItem) {
  make_library();
  // ffmpeg failing is what a stand-in can show.
  fakes_.fail_covers = true;
  testsupport::DiagCapture diag;
  backfill_media_assets(fakes_.makers());
  EXPECT_TRUE(diag.contains("[library] cover backfill err for " + video().string() +
                            ": ffmpeg cover extract failed (tried libwebp + mjpeg)"));
  // The failed cover does not stop the same video's scene thumbnails.
  EXPECT_TRUE(diag.contains("[library] backfilled 2 missing scene thumbnail(s)"));
}

TEST_F(MediaBackfillTest, AVideoThatGivesNoPictureIsLeftAfterItsFirstThumbnail) {
  // An hour of scenes over a file no decoder reads would be one failing
  // ffmpeg per scene at every start.
  const std::string bare = "66666666-7777-4888-8999-aaaaaaaaaaaa";
  const fs::path broken = library() / bare / (bare + ".mp4");
  write_text(broken, "not decoded");
  SceneReport report;
  report.schema_version = kSceneSchemaVersion;
  report.duration = 30.0;
  // Three scenes, so going on after the first failure would show up as three attempts.
  report.scenes = {{0.0, std::nullopt}, {10.0, std::nullopt}, {20.0, std::nullopt}};
  write_text(scene_report_path(broken), serialize_scene_report(report));
  testsupport::DiagCapture diag;
  backfill_media_assets(real_media_makers());
  std::size_t attempts = 0;
  // starts_with() gives a bool, which adds 1 for each matching line.
  for (const std::string& line : diag.lines()) attempts += line.starts_with("[thumb] backfill scene ");
  EXPECT_EQ(attempts, 1u);
}

TEST_F(MediaBackfillTest, AVideoThatGivesNoClipCoverIsLeftAfterItsFirstClip) {
  // Ten thousand clips over unreadable sources were two failing decoders
  // per clip at every start.
  const std::string bare = "66666666-7777-4888-8999-aaaaaaaaaaaa";
  const fs::path broken = library() / bare / (bare + ".mp4");
  write_text(broken, "not decoded");
  // The cover is already there, so the only pictures this video lacks are its clips' covers.
  write_text(library() / bare / (bare + "-cover.webp"), "cover");
  VideoInfo info;
  info.uuid = bare;
  mark_imported(info);
  ASSERT_TRUE(write_video_info(broken, info).ok());
  // Three clips of the same unreadable video, of which only the first may be tried.
  for (const char* id : {"c1111111-2222-4333-8444-555555555555", "c2222222-2222-4333-8444-555555555555",
                         "c3333333-2222-4333-8444-555555555555"})
    write_clip(bare, id, 0, 500);
  testsupport::DiagCapture diag;
  backfill_media_assets(fakes_.makers());
  std::size_t attempts = 0;
  for (const std::string& line : diag.lines()) attempts += line.starts_with("[clips] cover backfill err ");
  EXPECT_EQ(attempts, 1u);
}

// A library of one video whose file no decoder reads, lacking its cover, a
// scene thumbnail and a clip cover.
class UnreadableSourceTest : public MediaBackfillTest {
 protected:
  static constexpr const char* kBare = "66666666-7777-4888-8999-aaaaaaaaaaaa";
  // Lacks one picture of each kind that comes from a video, so a single pass tries all three
  // kinds.
  void SetUp() override {
    write_text(broken(), "not decoded");
    describe_video(broken(), kBare, 30.0, {0.0, 10.0});
    write_clip(kBare, "c1111111-2222-4333-8444-555555555555", 0, 500);
  }
  fs::path broken() const { return library() / kBare / (std::string(kBare) + ".mp4"); }
  // Counts the ffmpeg runs recorded so far. The tests compare totals, since the count is never
  // reset.
  std::size_t decoder_calls() const { return ffmpeg_.tools.calls("ffmpeg").size(); }

  // Stands in for ffmpeg: each run fails and is recorded.
  testing_support::FailingFfmpeg ffmpeg_;
};

TEST_F(UnreadableSourceTest, IsLeftAloneAtLaterStartsUntilTheFileChanges) {
  const MediaMakers makers = real_media_makers();
  backfill_media_assets(makers);
  const std::size_t first = decoder_calls();
  // A lower bound, because one picture may take more than one run: a cover is tried with libwebp
  // and then with mjpeg.
  EXPECT_GE(first, 3u) << "a cover, a thumbnail and a clip cover were tried";

  // Nothing sync sends changes: the memory is this machine's.
  const std::string info = read_text(*video_info_path(broken()));
  backfill_media_assets(makers);
  EXPECT_EQ(decoder_calls(), first) << "a second start";
  // The failures are remembered outside the video's record, whose text must not change.
  EXPECT_EQ(read_text(*video_info_path(broken())), info);
  EXPECT_FALSE(fs::exists(workspace() / "clips" / kBare / "c1111111-2222-4333-8444-555555555555" /
                          "cover.webp"));

  // Another file at the same path (a finished download, a fresh copy): every
  // kind is tried once more, then left alone again.
  write_text(broken(), "a longer file, still not decoded");
  backfill_media_assets(makers);
  // The new file costs as many runs as the first pass did, so the total doubles. The pass after it
  // adds none, which shows that the new failures were remembered in turn.
  EXPECT_EQ(decoder_calls(), 2 * first);
  backfill_media_assets(makers);
  EXPECT_EQ(decoder_calls(), 2 * first);
}

TEST_F(UnreadableSourceTest, AFailureOfThisMachineIsNotKept) {
  // No decoder installed yet: once there is one, the pictures must come.
  {
    // Points to a decoder that does not exist, for this block only; the earlier setting is back
    // when the block ends.
    media_fixtures::ScopedEnv missing("TESSARVOLDE_FFMPEG", "/nonexistent/ffmpeg");
    backfill_media_assets(real_media_makers());
  }
  // Each kind of picture has its own record of failure, so all three are checked.
  for (PictureKind kind : {PictureKind::VideoCover, PictureKind::SceneThumbs, PictureKind::ClipCovers})
    EXPECT_FALSE(picture_failed_before(broken(), kind)) << static_cast<int>(kind);
  backfill_media_assets(real_media_makers());
  EXPECT_GE(decoder_calls(), 3u);
  for (PictureKind kind : {PictureKind::VideoCover, PictureKind::SceneThumbs, PictureKind::ClipCovers})
    EXPECT_TRUE(picture_failed_before(broken(), kind)) << static_cast<int>(kind);
}

// Without a workspace there is no library to walk: no maker is used and nothing is logged, not
// even an error.
TEST(MediaBackfillSignedOutTest, DoesNothing) {
  testsupport::TempHome home;
  testsupport::FakeMediaMakers fakes;
  testsupport::DiagCapture diag;
  backfill_media_assets(fakes.makers());
  EXPECT_TRUE(diag.lines().empty());
  EXPECT_TRUE(fakes.made().empty());
}

}  // namespace
}  // namespace tv
