/*
 * Checks scene and face analysis from single lines of ffmpeg output up to whole import and resume
 * jobs. The parsers feed run_scene_detection, and detect_scenes_and_faces sends the results of
 * both phases as events down a channel. AnalysisReceiver must get those events in order; it turns
 * them into the stored scene report and the import status, which the tests read back from disk. A
 * partial save of the scenes runs on its own thread, so tests that expect finished stages poll for
 * them before comparing. Cancelling works through a shared atomic flag.
 */
#include "media/analysis/scene_detection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "media/analysis/analysis_jobs.h"
#include "media/analysis/analysis_receiver.h"
#include "media/analysis/scene_files.h"
#include "media/import_status.h"
#include "media/jobs.h"
#include "media/media_fixtures.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using namespace analysis_event;

using media_fixtures::eventually;

// The key counts only after a blank, and its number must run up to the next blank: 12abc is
// refused whole, not read as 12. The two long numbers sit at the edge of 64 bits: the lowest value
// still parses, while one above the highest gives nothing instead of wrapping round.
TEST(SceneDetectionParsing, ShowinfoTimestampsSkipTheAlignmentBlanks) {
  struct Case {
    const char* line;
    std::optional<std::int64_t> pts;
  } cases[] = {
      {"[Parsed_showinfo_2 @ 0x5] n:   0 pts:  25600 pts_time:1.66667 duration:512", 25600},
      {"[Parsed_showinfo_2 @ 0x5] n:  12 pts:1536000 pts_time:100", 1536000},
      {"x pts:-512 pts_time:-0.03", -512},
      {"x pts:+7\tnext", 7},
      {"x pts:-9223372036854775808 y", INT64_MIN},
      {"x pts:9223372036854775808 y", std::nullopt},
      {"xpts:5 no leading blank", std::nullopt},
      {"x pts: N/A", std::nullopt},
      {"x pts:", std::nullopt},
      {"x pts:12abc", std::nullopt},
      {"x pts_time:1.5 only", std::nullopt},
      {"[Parsed_showinfo_2 @ 0x5] config in time_base: 1/15360, frame_rate: 30/1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_showinfo_pts(c.line), c.pts) << c.line;
}

// Microseconds over seconds: 1500000 is 1.5 s, and 1.5 / 3.0 gives 0.5. Nine seconds of three is
// held at 1.0, and a zero duration gives no fraction, so nothing is divided by it.
TEST(SceneDetectionParsing, ProgressLinesGiveAFractionOfTheDuration) {
  struct Case {
    const char* line;
    double duration;
    std::optional<double> fraction;
  } cases[] = {
      {"out_time_us=1500000", 3.0, 0.5},  {"out_time_us=9000000", 3.0, 1.0},
      {"out_time_us= 0 ", 3.0, 0.0},      {"out_time_us=-5", 3.0, std::nullopt},
      {"out_time_us=N/A", 3.0, std::nullopt}, {"out_time_us=1000", 0.0, std::nullopt},
      {"out_time_ms=1500000", 3.0, std::nullopt}, {"progress=end", 3.0, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_progress_fraction(c.line, c.duration), c.fraction) << c.line;
  // The order matters: select passes on only frames whose scene score is above 0.2, and showinfo,
  // coming after it, prints a line for just those. Each timestamp parsed from that output is
  // therefore a cut.
  EXPECT_EQ(scene_filter(), "scale=-2:180,select='gt(scene,0.2)',showinfo");
}

TEST(SceneDetection, HardCutsStartScenes) {
  testsupport::TempHome home;
  const fs::path video = media_fixtures::path("cuts.mp4");
  auto probe = probe_video_stream(video);
  ASSERT_TRUE(probe.ok());
  std::atomic<bool> cancel{false};
  std::vector<double> progress;
  auto scenes = run_scene_detection(video, *probe, cancel, [&](double f) { progress.push_back(f); });
  ASSERT_TRUE(scenes.ok()) << scenes.error().chain();
  ASSERT_EQ(scenes->size(), 3u);
  // The first scene is not a cut that ffmpeg reports but the start of the video, so it is exactly
  // zero; the cuts may be off by a frame or so.
  EXPECT_EQ((*scenes)[0].start, 0.0);
  EXPECT_NEAR((*scenes)[1].start, 2.0, 0.05);
  EXPECT_NEAR((*scenes)[2].start, 4.0, 0.05);
  for (const auto& s : *scenes) EXPECT_FALSE(s.face);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 1.0);

  // A still picture has no cut: one scene from the start.
  const fs::path still = media_fixtures::path("face.mp4");
  // The empty progress function has to be accepted too.
  auto one = run_scene_detection(still, *probe_video_stream(still), cancel, {});
  ASSERT_TRUE(one.ok()) << one.error().chain();
  EXPECT_EQ(one->size(), 1u);
}

class AnalysisThreadTest : public ::testing::Test {
 protected:
  // Runs the new-import thread to its end and returns its events.
  std::vector<AnalysisEvent> run(const fs::path& video, std::atomic<bool>& cancel) {
    // The sender is moved away so that this function keeps no sending end: the loop below stops
    // only when recv gives nothing, which needs the channel closed.
    auto [sender, receiver] = base::make_sender_channel<AnalysisEvent>();
    detect_scenes_and_faces(video, std::move(sender), cancel);
    std::vector<AnalysisEvent> events;
    while (auto e = receiver->recv()) events.push_back(std::move(*e));
    return events;
  }
  testsupport::TempHome home_;
};

TEST_F(AnalysisThreadTest, EventsComeInOrderAndTheReceiverStoresTheReport) {
  const fs::path video = media_fixtures::add_video_folder(home_.path(), "cuts", "cuts.mp4");
  std::atomic<bool> cancel{false};
  auto events = run(video, cancel);

  // PhaseStarted(scenes), Progress...1.0, ScenesDetected, PhaseStarted(faces),
  // one Progress per scene then 1.0, FacesDetected.
  ASSERT_GE(events.size(), 9u);
  EXPECT_EQ(std::get<PhaseStarted>(events[0]).phase, AnalysisPhase::Scenes);
  // How many progress events the scene phase sends is not fixed, so i is moved to the first event
  // after them and the rest is counted from there. With a single one, i ends at 2 and the total is
  // 2 + 7 = 9, the least allowed above.
  std::size_t i = 1;
  while (std::holds_alternative<Progress>(events[i])) ++i;
  EXPECT_EQ(std::get<Progress>(events[i - 1]).fraction, 1.0);
  const auto& detected = std::get<ScenesDetected>(events[i]);
  EXPECT_EQ(detected.scenes.size(), 3u);
  EXPECT_NEAR(detected.duration, 6.0, 0.1);
  EXPECT_EQ(std::get<PhaseStarted>(events[i + 1]).phase, AnalysisPhase::Faces);
  // Three scenes give 1/3, 2/3 and 3/3, then the phase closes with a 1.0 of its own.
  const double faces_progress[] = {1.0 / 3, 2.0 / 3, 1.0, 1.0};
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_DOUBLE_EQ(std::get<Progress>(events[i + 2 + k]).fraction, faces_progress[k]);
  const auto& faces = std::get<FacesDetected>(events[i + 6]);
  EXPECT_EQ(faces.faces.size(), 3u);
  EXPECT_EQ(faces.source_size, std::make_pair(320u, 240u));
  EXPECT_EQ(events.size(), i + 7);

  testsupport::DiagCapture diag;
  AnalysisReceiver receiver(video);
  // Not every event has to yield progress, so this keeps the last one that did.
  std::optional<AnalysisProgress> shown;
  for (auto& e : events)
    if (auto p = receiver.handle(std::move(e))) shown = p;
  EXPECT_EQ(shown, (AnalysisProgress{AnalysisPhase::Faces, 1.0}));
  EXPECT_EQ(receiver.live().phase, 2);
  EXPECT_TRUE(diag.contains("[scenes] 3 scenes detected"));
  EXPECT_TRUE(diag.contains("[faces] 0 scenes with faces"));
  auto report = read_scene_report(video);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->scenes.size(), 3u);
  // The source size is stored even though no scene has a face, and the faces stage below still
  // counts as done: finding none is a result, not a failure.
  EXPECT_EQ(report->source_width, 320u);
  // The partial save runs on its own thread and must not undo the final report.
  ASSERT_TRUE(eventually([&] { return read_import_status(video).scenes == StepStatus::done(); }));
  EXPECT_EQ(read_import_status(video).faces, StepStatus::done());
}

TEST_F(AnalysisThreadTest, CancellingKillsFfmpegAndSkipsTheScenesStage) {
  const fs::path video = media_fixtures::add_video_folder(home_.path(), "v", "v3.mp4");
  media_fixtures::StalledFfmpeg ffmpeg(home_.path());
  std::atomic<bool> cancel{false};
  // The flag goes up only once ffmpeg is running, so this covers stopping a live process and not a
  // refusal to start. The thread borrows locals of this test and must be joined before they go.
  std::thread canceller([&] {
    ffmpeg.wait_started();
    cancel = true;
  });
  const auto t0 = std::chrono::steady_clock::now();
  auto events = run(video, cancel);
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
  // Just the start of the scene phase and the failure: the face phase is never entered.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<Failed>(events[1]).message, "scene detection: cancelled");

  testsupport::DiagCapture diag;
  AnalysisReceiver receiver(video);
  for (auto& e : events) receiver.handle(std::move(e));
  EXPECT_TRUE(diag.contains("[import] failed: scene detection: cancelled"));
  // The stored reason is the part of the message before the colon. Faces stay pending because that
  // phase was not tried.
  EXPECT_EQ(read_import_status(video).scenes, StepStatus::skipped("scene detection"));
  EXPECT_TRUE(read_import_status(video).faces.is_pending());
}

TEST_F(AnalysisThreadTest, AFailedFacePhaseSkipsOnlyTheFacesStage) {
  const fs::path video = media_fixtures::add_video_folder(home_.path(), "v", "v3.mp4");
  // No ScenesDetected is sent, so the scenes stage must stay pending: a failure in the face phase
  // settles nothing about it.
  AnalysisReceiver receiver(video);
  receiver.handle(PhaseStarted{AnalysisPhase::Scenes});
  receiver.handle(PhaseStarted{AnalysisPhase::Faces});
  receiver.handle(Failed{"face detection: face model not found"});
  EXPECT_EQ(read_import_status(video).faces, StepStatus::skipped("face detection"));
  EXPECT_TRUE(read_import_status(video).scenes.is_pending());
  // Without a colon the whole message is the reason, trimmed of blanks.
  EXPECT_EQ(analysis_failure_reason("  no colon here "), "no colon here");
}

TEST_F(AnalysisThreadTest, ExtraFacesAreDroppedAndAPartialSaveNeverLosesFaces) {
  const fs::path video = media_fixtures::add_video_folder(home_.path(), "v", "v3.mp4");
  AnalysisReceiver receiver(video);
  const Face face{10, 20, 50, 50, 4.5f};
  receiver.handle(PhaseStarted{AnalysisPhase::Scenes});
  receiver.handle(ScenesDetected{{Scene{0, {}}, Scene{1.5, {}}}, 3.0});
  // Faces belong to scenes by position. There are three for two scenes, so the third has no scene
  // to go to and is dropped.
  receiver.handle(FacesDetected{{face, std::nullopt, face}, std::make_pair(320u, 240u)});
  // Both stages are awaited because the partial save started by ScenesDetected may still be
  // running when handle returns.
  ASSERT_TRUE(eventually([&] {
    return read_import_status(video).scenes == StepStatus::done() &&
           read_import_status(video).faces == StepStatus::done();
  }));
  const SceneReport with_faces{2, 3.0, 320, 240, {Scene{0, face}, Scene{1.5, {}}}};
  EXPECT_EQ(read_scene_report(video), with_faces);

  // The partial save arriving late (it runs on a thread of its own) keeps them.
  run_partial_scene_save(video, {Scene{0, {}}, Scene{1.5, {}}}, 3.0);
  EXPECT_EQ(read_scene_report(video), with_faces);
}

TEST_F(AnalysisThreadTest, ACancelledAnalysisStoresNothingMore) {
  const fs::path video = media_fixtures::add_video_folder(home_.path(), "v", "v3.mp4");
  // Already raised before the first event. Unlike the receiver in the cancelling test above, this
  // one is given the flag, so even the Failed event leaves the status untouched instead of marking
  // a stage skipped.
  auto cancel = std::make_shared<std::atomic<bool>>(true);
  AnalysisReceiver receiver(video, cancel);
  receiver.handle(PhaseStarted{AnalysisPhase::Scenes});
  receiver.handle(ScenesDetected{{Scene{0, {}}}, 3.0});
  receiver.handle(FacesDetected{{std::nullopt}, std::make_pair(320u, 240u)});
  receiver.handle(Failed{"scene detection: cancelled"});
  run_partial_scene_save(video, {Scene{0, {}}}, 3.0, cancel);
  EXPECT_FALSE(fs::exists(scene_report_path(video)));
  EXPECT_EQ(read_import_status(video), ImportStatus{});
  // The writer checks the flag itself, so a save that is already under way to the disk step can
  // still be refused.
  auto refused = write_scene_report(video, SceneReport{2, 1, 2, 2, {}}, cancel.get());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "cancelled");
}

// Resume over a cached report: complete when S >= 1 and 2F >= S.
TEST_F(AnalysisThreadTest, TheResumeReusesACompleteCacheAndRerunsMissingFaces) {
  const Face face{1, 1, 50, 50, 3};
  // By that rule one face in two scenes is enough (2 >= 2), one in three is not (2 < 3), and none
  // in two is not (0 < 2). An empty report would pass the second test with 0 >= 0, which is why at
  // least one scene is required.
  struct Case {
    std::vector<Scene> cached;
    bool hit;
    const char* line;
  } cases[] = {
      {{Scene{0, face}, Scene{1, {}}}, true, "scenes+faces cache hit (1/2 faces)"},
      {{Scene{0, face}, Scene{1, {}}, Scene{2, {}}}, false, "face data partial (1/3 scenes)"},
      {{Scene{0, {}}, Scene{1, {}}}, false, "scenes cached, running faces phase"},
      {{}, false, "scenes cached, running faces phase"},
  };
  for (const auto& c : cases) {
    const fs::path video = media_fixtures::add_video_folder(home_.path(), "r", "v3.mp4");
    // The cases share one folder, so what the previous case left in its metadata has to go before
    // this case's report is written.
    fs::remove_all(home_.path() / "r/metadata");
    ASSERT_TRUE(write_scene_report(video, SceneReport{2, 3.0, 320, 240, c.cached}).ok());
    testsupport::DiagCapture diag;
    std::vector<AnalysisProgress> progress;
    auto [sender, receiver] = base::make_sender_channel<AnalysisProgress>();
    ASSERT_TRUE(run_resume_analysis_job(video, std::move(sender)));
    while (auto p = receiver->recv()) progress.push_back(*p);

    EXPECT_TRUE(diag.contains("[resume] scenes+faces start: " + video.string()));
    EXPECT_TRUE(diag.contains(std::string("[resume] ") + c.line)) << c.line;
    EXPECT_EQ(diag.contains("face data partial"), std::string(c.line).find("partial") != std::string::npos);
    // The stages are marked done on a cache hit as well, where no phase runs.
    EXPECT_EQ(read_import_status(video).scenes, StepStatus::done());
    EXPECT_EQ(read_import_status(video).faces, StepStatus::done()) << c.line;
    // The face phase reports nothing over no scenes at all.
    EXPECT_EQ(progress.empty(), c.hit || c.cached.empty()) << c.line;
    if (!progress.empty()) {
      EXPECT_EQ(progress.back(), (AnalysisProgress{AnalysisPhase::Faces, 1.0}));
      // The faces found now replace the cached ones; the scenes stay.
      EXPECT_EQ(read_scene_report(video)->scenes.size(), c.cached.size());
    }
  }
}

TEST_F(AnalysisThreadTest, AResumeWithoutAReportDetectsAndStoresEverything) {
  const fs::path video = media_fixtures::add_video_folder(home_.path(), "cuts", "cuts.mp4");
  testsupport::DiagCapture diag;
  auto [sender, receiver] = base::make_sender_channel<AnalysisProgress>();
  ASSERT_TRUE(run_resume_analysis_job(video, std::move(sender)));
  std::vector<AnalysisProgress> progress;
  while (auto p = receiver->recv()) progress.push_back(*p);
  ASSERT_FALSE(progress.empty());
  // One channel carries both phases: it opens with scenes and ends with faces at 1.0.
  EXPECT_EQ(progress.front().phase, AnalysisPhase::Scenes);
  EXPECT_EQ(progress.back(), (AnalysisProgress{AnalysisPhase::Faces, 1.0}));
  EXPECT_TRUE(diag.contains("[resume] scenes+faces done: " + video.string()));
  auto report = read_scene_report(video);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->scenes.size(), 3u);
  EXPECT_EQ(read_import_status(video).faces, StepStatus::done());
}

TEST_F(AnalysisThreadTest, ASecondAnalysisOfARunningVideoIsNotStartedButCanBeFollowed) {
  const fs::path video = media_fixtures::add_video_folder(home_.path(), "v", "v3.mp4");
  // The stalled tool holds the first analysis in its scene phase, so the starts below surely meet
  // one that is still running.
  media_fixtures::StalledFfmpeg ffmpeg(home_.path());
  auto [sender, receiver] = base::make_sender_channel<AnalysisEvent>();
  ASSERT_EQ(start_import_analysis(video, std::move(sender)).outcome, AnalysisStart::Started);
  ASSERT_TRUE(ffmpeg.wait_started());
  EXPECT_EQ(running_analysis_progress(video), (AnalysisProgress{AnalysisPhase::Scenes, 0.0}));
  EXPECT_EQ(start_import_analysis(video, base::Sender<AnalysisEvent>()).outcome,
            AnalysisStart::AlreadyRunning);
  // A resume is refused as well: imports and resumes of the same video exclude each other.
  EXPECT_FALSE(run_resume_analysis_job(video, base::Sender<AnalysisProgress>()));

  // Cancelling the video's jobs ends it; then nothing is left to follow.
  JobRegistry::global().cancel_video(video);
  // Reading until the channel closes waits for the analysis to wind down, so the last event is its
  // failure.
  std::vector<AnalysisEvent> events;
  while (auto e = receiver->recv()) events.push_back(std::move(*e));
  EXPECT_EQ(std::get<Failed>(events.back()).message, "scene detection: cancelled");
  // The video may still be listed for a moment after its last event, hence the polling.
  EXPECT_TRUE(eventually([&] { return !running_analysis_progress(video); }));

  // A valid report makes any later start a cache hit.
  ASSERT_TRUE(write_scene_report(video, SceneReport{2, 3, 320, 240, {Scene{0, Face{}}}}).ok());
  testsupport::DiagCapture diag;
  // A default Face still counts as a face because the optional holds a value. One face in one
  // scene makes the report complete, and the hit marks the stages done without running the tool.
  EXPECT_EQ(start_import_analysis(video, base::Sender<AnalysisEvent>()).outcome,
            AnalysisStart::CacheHit);
  EXPECT_TRUE(diag.contains("[scenes] cache hit: 1 scenes, 1 with faces"));
  EXPECT_EQ(read_import_status(video).faces, StepStatus::done());
}

}  // namespace
}  // namespace tv
