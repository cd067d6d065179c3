// The root's pipeline cells: which message clears what, the banner rule, and
// language questions replacing one another.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/workspaces.h"
#include "clips/import/pipeline_cells.h"
#include "media/library/folders.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

const fs::path kA = "/w/a/a.mp4";
const fs::path kB = "/w/b/b.mp4";

TEST(PipelineCells, AClosingMessageClearsOnlyItsOwnVideo) {
  PipelineCells cells;
  // The cell has room for one video, so the second message replaces the first video's progress.
  // The first video's closing message then finds another owner and must leave the cell alone.
  on_transcription_progress(cells, {kA, 0.3});
  on_transcription_progress(cells, {kB, 0.1});
  on_transcription_progress(cells, {kA, std::nullopt});
  ASSERT_TRUE(cells.transcription_progress);
  EXPECT_EQ(cells.transcription_progress->first, kB);
  on_transcription_progress(cells, {kB, std::nullopt});
  EXPECT_FALSE(cells.transcription_progress);

  // The return value tells a final event from a passing one: a failure gives true, while progress
  // and a start give false.
  EXPECT_FALSE(on_clip_generation_event(cells, kA, clip_gen::ClipsProgress{1, 3}));
  EXPECT_TRUE(on_clip_generation_event(cells, kA, clip_gen::Failed{"LLM error"}));
  EXPECT_TRUE(on_clip_generation_event(cells, kB, clip_gen::ClipsStarted{}) == false);
  // A's pause ends after B took the cell over: B's event stays.
  clear_clip_event_of(cells, kA);
  ASSERT_TRUE(cells.clip_generation_event);
  EXPECT_EQ(cells.clip_generation_event->first, kB);
  clear_clip_event_of(cells, kB);
  EXPECT_FALSE(cells.clip_generation_event);
}

TEST(PipelineCells, TheFinishedBannerNeedsTheImportsViewAndNothingLeftOfTheVideo) {
  testsupport::TempHome home;
  // The current workspace must be set first, because the videos folder is derived from it.
  ASSERT_TRUE(set_current_workspace("0d0d0d0d-0d0d-4d0d-8d0d-0d0d0d0d0d0d").ok());
  const fs::path video = *original_videos_dir() / "v" / "v.mp4";
  VideoInfo info;
  // A skipped stage counts as finished just like a done one, so this video has nothing left to do.
  info.import_status = {StepStatus::done(), StepStatus::done(), StepStatus::skipped("x"),
                        StepStatus::done(), StepStatus::done(), StepStatus::done()};
  ASSERT_TRUE(write_video_info(video, info).ok());
  const fs::path pending = *original_videos_dir() / "p" / "p.mp4";
  // The same info is reused with one stage set back to pending, which is enough to withhold the
  // banner for the second video.
  info.import_status.clip_titles = StepStatus::pending();
  ASSERT_TRUE(write_video_info(pending, info).ok());

  struct Case {
    const char* name;
    int view;
    fs::path video;
    bool analysing;
    bool transcribing;
    bool banner;
  };
  // Each row after the first changes one condition, so a missing banner can be traced to that
  // condition.
  const std::vector<Case> cases = {
      {"imports, all done", kImportsView, video, false, false, true},
      {"videos view", 0, video, false, false, false},
      {"still analysing", kImportsView, video, true, false, false},
      {"still transcribing", kImportsView, video, false, true, false},
      {"a stage pending", kImportsView, pending, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PipelineCells cells;
    cells.current_view = c.view;
    if (c.analysing) cells.analysis_progress = AnalysisCell{c.video, true, 0.5};
    if (c.transcribing) cells.transcription_progress = std::make_pair(c.video, 0.5);
    testsupport::DiagCapture diag;
    // The finished event returns true in all five cases, whether or not the banner appears.
    EXPECT_TRUE(on_clip_generation_event(cells, c.video, clip_gen::ClipsDone{3}));
    EXPECT_EQ(cells.import_finished_banner.has_value(), c.banner);
    // The diagnostic depends on the view alone: it is also written when running work or a pending
    // stage holds the banner back.
    EXPECT_EQ(diag.contains("[import-done] clipgen Done for"), c.view == kImportsView);
  }
}

TEST(PipelineCells, ANewerLanguageQuestionWakesTheFirstWorkerWithNoAnswer) {
  auto [sender, channel] = base::make_sender_channel<LanguageRequest>();
  const auto alive = std::make_shared<int>(0);  // installed for this test only
  ASSERT_TRUE(install_language_requests(sender, alive));
  PipelineCells cells;
  // Asking blocks until a reply arrives, so it runs on its own thread while this one plays the
  // part of the root.
  auto first = std::async(std::launch::async, [] { return ask_video_language("first"); });
  auto request1 = channel->recv();
  ASSERT_TRUE(request1);
  // The request is moved into the cell together with its reply sender, so the cell decides when
  // the waiting worker wakes.
  on_language_request(cells, std::move(*request1));
  EXPECT_EQ(cells.language_request->display_name, "first");

  auto second = std::async(std::launch::async, [] { return ask_video_language("second"); });
  auto request2 = channel->recv();
  ASSERT_TRUE(request2);
  // Storing the second request displaces the first one, whose worker gets no answer instead of
  // waiting on a question no longer shown.
  on_language_request(cells, std::move(*request2));
  // This returns before any answer is sent, which shows that the replacement alone woke the first
  // worker.
  EXPECT_EQ(first.get(), std::nullopt);
  // The cell now holds the second request, so "fr" reaches the second worker.
  cells.language_request->reply.send("fr");
  EXPECT_EQ(second.get(), "fr");
  // A second installation (the root mounted again) is refused.
  EXPECT_FALSE(install_language_requests(base::Sender<LanguageRequest>()));
}

}  // namespace
}  // namespace tv
