#include "media/import_status.h"

#include <gtest/gtest.h>

#include "media/import/import_ended.h"

#include "support/testsupport.h"

namespace tv {
namespace {

class ImportStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    video_ = dir_.path() / "v" / "v.mp4";
    testsupport::write_text(video_, "video");
  }
  testsupport::TempDir dir_;
  std::filesystem::path video_;
  // A record whose clip step is still to run.
  VideoInfo write_clips_pending() {
    VideoInfo info;
    info.uuid = "v";
    info.import_status.clips = StepStatus::pending();
    EXPECT_TRUE(write_video_info(video_, info).ok());
    return info;
  }
};

TEST_F(ImportStatusTest, MissingOrDamagedRecordReadsAsTheDefaultAndIsLeftAlone) {
  EXPECT_EQ(read_import_status(video_), ImportStatus{});
  testsupport::write_text(video_.parent_path() / "info.json", "{ not json");
  EXPECT_EQ(read_import_status(video_), ImportStatus{});
  EXPECT_EQ(testsupport::read_text(video_.parent_path() / "info.json"), "{ not json");
}

TEST_F(ImportStatusTest, SettingWithoutARecordCreatesNothing) {
  testsupport::DiagCapture diag;
  set_import_stage(video_, ImportStage::Scenes, StepStatus::done());
  EXPECT_FALSE(std::filesystem::exists(video_.parent_path() / "info.json"));
  EXPECT_TRUE(diag.contains("[import-status] no info.json for " + video_.string()));
}

TEST_F(ImportStatusTest, SettingReplacesOnlyThatStage) {
  VideoInfo info;
  info.uuid = "u";
  info.title = "A title";
  info.private_notes = "notes";
  info.import_status.faces = StepStatus::skipped("no faces");
  ASSERT_TRUE(write_video_info(video_, info).ok());

  set_import_stage(video_, ImportStage::Scenes, StepStatus::skipped("scene detection"));
  set_import_stage(video_, ImportStage::Scenes, StepStatus::done());
  set_import_stage(video_, ImportStage::ClipTitles, StepStatus::done());

  auto after = read_video_info(video_);
  ASSERT_TRUE(after);
  auto expected = info;
  expected.import_status.scenes = StepStatus::done();  // no trace of the reason
  expected.import_status.clip_titles = StepStatus::done();
  EXPECT_EQ(*after, expected);
}

// Sync holds a video back while its import runs; one that ended on a
// failure (its stage left pending for a retry) is held no longer, and a new
// run of the stage holds it again.
TEST_F(ImportStatusTest, AnImportThatEndedOnAFailureIsNoLongerRunning) {
  write_clips_pending();
  const auto folder = video_.parent_path();
  EXPECT_TRUE(import_still_running(folder));
  note_import_ended(video_, "LLM error: down");
  EXPECT_FALSE(import_still_running(folder));
  EXPECT_EQ(import_ended_reason(folder / "v.mp4"), "LLM error: down");
  clear_import_ended(video_);
  EXPECT_TRUE(import_still_running(folder));
}

// A title that failed while the clips are still to be made leaves the
// import running; once no stage is pending it ends it, and keeps its
// reason beside the other steps'. A Retry forgets them all.
TEST_F(ImportStatusTest, AFailedTitleEndsTheImportOnlyOnceTheStagesAreDone) {
  VideoInfo info = write_clips_pending();
  const auto folder = video_.parent_path();
  note_import_ended(video_, "the model server did not answer", EndedStep::VideoTitle);
  EXPECT_TRUE(import_still_running(folder));
  EXPECT_EQ(import_ended_reason(video_), std::nullopt);

  note_import_ended(video_, "the model server refused", EndedStep::Clips);
  EXPECT_EQ(import_ended_reason(video_), "the model server refused");
  clear_import_ended(video_, EndedStep::Clips);
  EXPECT_EQ(ended_steps(video_).video_title, "the model server did not answer");

  info.import_status = ImportStatus{StepStatus::done(), StepStatus::done(), StepStatus::done(),
                                    StepStatus::done(), StepStatus::done(), StepStatus::done()};
  ASSERT_TRUE(write_video_info(video_, info).ok());
  EXPECT_EQ(import_ended_reason(video_), "the model server did not answer");

  note_import_ended(video_, "the server did not answer", EndedStep::Transcribing);
  forget_import_ended(video_);
  EXPECT_FALSE(ended_steps(video_).any());
}

TEST(ImportStageTest, NamesAndFieldsFollowTheStageOrder) {
  ImportStatus s;
  const ImportStage stages[] = {ImportStage::Downloading, ImportStage::Scenes,
                                ImportStage::Faces,       ImportStage::Transcribing,
                                ImportStage::Clips,       ImportStage::ClipTitles};
  const char* names[] = {"Downloading", "Scenes", "Faces", "Transcribing", "Clips", "ClipTitles"};
  StepStatus* fields[] = {&s.downloading, &s.scenes, &s.faces,
                          &s.transcribing, &s.clips, &s.clip_titles};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(import_stage_name(stages[i]), names[i]);
    EXPECT_EQ(&stage_status(s, stages[i]), fields[i]);
  }
}

}  // namespace
}  // namespace tv
