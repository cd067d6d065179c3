// Opening a video: what starts, from a cached report or a running job.

#include <gtest/gtest.h>

#include <atomic>

#include "app/workspaces.h"
#include "clips/import/open_video_pipeline.h"
#include "media/analysis/scene_files.h"
#include "media/import/import_ended.h"
#include "media/import_status.h"
#include "media/jobs.h"
#include "media/library/folders.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

class OpenVideoTest : public ::testing::Test {
 protected:
  // The temporary home is a member, so it is in place before this body runs. The workspace has to
  // be chosen before the videos folder is asked for, since that result is dereferenced unchecked.
  OpenVideoTest() {
    EXPECT_TRUE(set_current_workspace("0e0e0e0e-0e0e-4e0e-8e0e-0e0e0e0e0e0e").ok());
    video_ = *original_videos_dir() / "v" / "v.mp4";
    testsupport::write_text(video_, "video");
  }

  // A failed ASSERT in this helper returns from the helper only, and the calling test carries on.
  void write_status(const ImportStatus& status) {
    VideoInfo info;
    info.import_status = status;
    ASSERT_TRUE(write_video_info(video_, info).ok());
  }

  // Scenes start one second apart and the first ones get a face: 10 scenes with 4 faces puts faces
  // on scenes 0 to 3.
  void write_report(std::size_t scenes, std::size_t faces) {
    SceneReport report;
    report.schema_version = kSceneSchemaVersion;
    report.duration = 10;
    for (std::size_t i = 0; i < scenes; ++i) {
      Scene s;
      s.start = static_cast<double>(i);
      if (i < faces) s.face = Face{0.1f, 0.1f, 0.2f, 0.2f, 4.0f};
      report.scenes.push_back(s);
    }
    ASSERT_TRUE(write_scene_report(video_, report).ok());
  }

  // The transcription step is replaced by a counter, so a test can see whether opening launched it
  // without any speech being processed.
  OpenVideoStart open() {
    return start_open_video_pipeline(video_, {}, {}, {},
                                     [this](fs::path, base::Sender<TranscribeProgress>, ClipGenReporter) {
                                       ++transcriptions_;
                                     });
  }

  testsupport::TempHome home_;
  fs::path video_;
  // Atomic, so the count stays correct if the launcher is called from another thread.
  std::atomic<int> transcriptions_{0};
};

TEST_F(OpenVideoTest, ACachedReportMarksTheStagesItCovers) {
  const auto D = StepStatus::done();
  const auto P = StepStatus::pending();
  struct Case {
    std::size_t scenes, faces;
    bool faces_done;
  };
  // Scenes count as done for any of these reports, even an empty one. Faces need enough of the
  // scenes: 5 of 10 is enough and 4 of 10 is not. With no scenes at all, faces stay undone.
  for (const Case& c : std::vector<Case>{{10, 5, true}, {10, 4, false}, {0, 0, false}}) {
    SCOPED_TRACE(testing::Message() << c.scenes << " scenes, " << c.faces << " faces");
    // Written afresh for each case, because opening updates the status and the last round's marks
    // would otherwise carry over.
    write_status({D, P, P, D, D, D});
    write_report(c.scenes, c.faces);
    testsupport::DiagCapture diag;
    auto started = open();
    EXPECT_EQ(started.analysis.outcome, AnalysisStart::CacheHit);
    EXPECT_TRUE(diag.contains("[scenes] cache hit: " + std::to_string(c.scenes) + " scenes, " +
                              std::to_string(c.faces) + " with faces"));
    const ImportStatus s = read_import_status(video_);
    EXPECT_TRUE(s.scenes == D);
    EXPECT_EQ(s.faces == D, c.faces_done);
  }
}

TEST_F(OpenVideoTest, AllDoneStartsNothingAndAReopenFollowsRunningJobs) {
  const auto D = StepStatus::done();
  write_status({D, D, D, D, D, D});
  write_report(2, 2);
  auto done = open();
  EXPECT_FALSE(done.transcription_started);
  EXPECT_EQ(done.analysis.outcome, AnalysisStart::CacheHit);

  // A pending video whose jobs already run (opened before, reopened now).
  write_status({D, StepStatus::pending(), StepStatus::pending(), StepStatus::pending(), D, D});
  // With the report still there, the analysis would answer from the cache and the running job
  // would not show in the outcome.
  fs::remove(video_.parent_path() / "metadata" / "scenes.json");
  // The registry counts a job as running while its handle is held, so these two variables stand in
  // for real work.
  auto transcription = JobRegistry::global().try_start(video_, JobKind::Transcription);
  auto analysis = JobRegistry::global().try_start(video_, JobKind::Analysis);
  ASSERT_TRUE(transcription && analysis);
  auto reopened = open();
  EXPECT_FALSE(reopened.transcription_started);
  EXPECT_EQ(reopened.analysis.outcome, AnalysisStart::AlreadyRunning);
  // The counter covers both openings so far: one had nothing to do and the other found its job
  // taken.
  EXPECT_EQ(transcriptions_, 0);

  // Once the transcription has ended, opening starts it again; not once it
  // ended on a failure, whose row offers the Retry.
  transcription.reset();
  write_report(2, 2);
  // The noted failure alone holds the transcription back: once it is forgotten, the same call
  // starts one.
  note_import_ended(video_, "the server did not answer", EndedStep::Transcribing);
  EXPECT_FALSE(open().transcription_started);
  forget_import_ended(video_);
  auto again = open();
  EXPECT_TRUE(again.transcription_started);
}

}  // namespace
}  // namespace tv
