#include "media/jobs.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/testsupport.h"

namespace tv {
namespace {

TEST(JobRegistryTest, ARunningKindIsNotStartedTwiceUnderAnyPathSpelling) {
  testsupport::TempDir dir;
  auto video = dir.path() / "a" / "v.mp4";
  testsupport::write_text(video, "x");
  JobRegistry jobs;
  auto first = jobs.try_start(video, JobKind::Analysis);
  ASSERT_TRUE(first);
  EXPECT_FALSE(jobs.try_start(dir.path() / "a" / "." / ".." / "a" / "v.mp4", JobKind::Analysis));
  // Another kind of the same video runs beside it.
  EXPECT_TRUE(jobs.try_start(video, JobKind::Transcription));
  first.reset();
  EXPECT_FALSE(jobs.running(video, JobKind::Analysis));
  EXPECT_TRUE(jobs.try_start(video, JobKind::Analysis));
}

TEST(JobRegistryTest, CancellingRaisesFlagsAndLetsAFreshJobReplaceTheOld) {
  testsupport::TempDir dir;
  auto video = dir.path() / "a" / "v.mp4";
  auto other = dir.path() / "b" / "w.mp4";
  JobRegistry jobs;
  auto old_scenes = jobs.try_start(video, JobKind::Analysis);
  auto old_words = jobs.try_start(video, JobKind::Transcription);
  auto unrelated = jobs.try_start(other, JobKind::Analysis);

  jobs.cancel_video(video);
  EXPECT_TRUE(old_scenes->cancelled());
  EXPECT_TRUE(old_words->cancelled());
  EXPECT_FALSE(unrelated->cancelled());

  // A re-import starts fresh jobs while the cancelled ones wind down; the old
  // one's end does not unregister its replacement.
  auto fresh = jobs.try_start(video, JobKind::Analysis);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->cancelled());
  old_scenes.reset();
  EXPECT_TRUE(jobs.running(video, JobKind::Analysis));
  EXPECT_EQ(jobs.flag_of(video, JobKind::Analysis), fresh->cancel_flag());

  jobs.cancel_under(dir.path() / "b");
  EXPECT_TRUE(unrelated->cancelled());
  EXPECT_FALSE(fresh->cancelled());
}

// Signing out raises every job below the data folder and waits for them to
// end; a job elsewhere, or in a folder whose name only begins alike, does
// not hold the wait.
TEST(JobRegistryTest, WaitingForEveryJobUnderAFolder) {
  testsupport::TempDir dir;
  JobRegistry jobs;
  auto inside = jobs.try_start(dir.path() / "data" / "w" / "v.mp4", JobKind::Transcription);
  auto alike = jobs.try_start(dir.path() / "data-old" / "v.mp4", JobKind::Analysis);
  EXPECT_FALSE(jobs.wait_none_under(dir.path() / "data", std::chrono::milliseconds(1)));
  jobs.cancel_under(dir.path() / "data");
  EXPECT_TRUE(inside->cancelled());
  EXPECT_FALSE(alike->cancelled());
  std::thread ending([&] { inside.reset(); });
  EXPECT_TRUE(jobs.wait_none_under(dir.path() / "data", std::chrono::seconds(30)));
  ending.join();
  EXPECT_FALSE(jobs.wait_none_under(dir.path() / "data-old", std::chrono::milliseconds(1)));
}

TEST(JobRegistryTest, WaitingForACancelledJobEndsWhenItUnregisters) {
  testsupport::TempDir dir;
  auto video = dir.path() / "v.mp4";
  JobRegistry jobs;
  EXPECT_TRUE(jobs.wait_stopped(video, JobKind::Analysis, std::chrono::milliseconds(0)));
  auto running = jobs.try_start(video, JobKind::Analysis);
  EXPECT_FALSE(jobs.wait_stopped(video, JobKind::Analysis, std::chrono::milliseconds(1)));
  jobs.cancel_video(video);
  std::thread ending([&] { running.reset(); });
  EXPECT_TRUE(jobs.wait_stopped(video, JobKind::Analysis, std::chrono::seconds(30)));
  ending.join();
}

TEST(JobRegistryTest, WaitingForAllOfAVideosJobsEndsWhenTheLastOneUnregisters) {
  testsupport::TempDir dir;
  auto video = dir.path() / "v.mp4";
  auto other = dir.path() / "other.mp4";
  JobRegistry jobs;
  EXPECT_TRUE(jobs.wait_all_stopped(video, std::chrono::milliseconds(0)));
  // Another video's job, before and after this one's in the table, is no concern.
  auto others = jobs.try_start(other, JobKind::Download);
  auto elsewhere = jobs.try_start(dir.path() / "a.mp4", JobKind::Edit);
  auto analysis = jobs.try_start(video, JobKind::Analysis);
  auto titles = jobs.try_start(video, JobKind::ClipTitles);
  EXPECT_FALSE(jobs.wait_all_stopped(video, std::chrono::milliseconds(1)));
  analysis.reset();
  EXPECT_FALSE(jobs.wait_all_stopped(video, std::chrono::milliseconds(1)));
  std::thread ending([&] { titles.reset(); });
  EXPECT_TRUE(jobs.wait_all_stopped(video, std::chrono::seconds(30)));
  ending.join();
}

}  // namespace
}  // namespace tv
