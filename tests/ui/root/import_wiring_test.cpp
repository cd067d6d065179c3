// The root's import wiring on the headless host and its virtual loop: link
// imports through a scripted worker (the yt-dlp side is the edge), the
// language questions of transcriptions, the open video's pipeline with a
// recording transcription job and the real scene analysis, and the launch
// resume with recording job bodies.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "app/workspaces.h"
#include "media/import/import_events.h"
#include "media/lang_prompt/language_question.h"
#include "media/library/folders.h"
#include "media/library/video_info.h"
#include "media/analysis/scene_files.h"
#include "media/scene_report.h"
#include "reactive/headless/headless_host.h"
#include "support/testsupport.h"
#include "ui/root/fake_root_sources.h"
#include "ui/root/launch_resume.h"
#include "ui/root/link_import_wiring.h"
#include "ui/root/open_video_effect.h"
#include "ui/root/progress_forwarders.h"
#include "ui/root/slots.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

struct Model {
  RootCells cells;
  TranscribeJob transcribe = [](fs::path, base::Sender<TranscribeProgress>, ClipGenReporter) {};
  std::optional<ResumeJobs> resume;
  // An analysis the launch resume or a re-import forwards.
  std::optional<std::pair<fs::path, rx::Channel<AnalysisProgress>>> forwarded_analysis;
};
Model* g_model = nullptr;

rx::El WiredRoot(rx::Cx& cx) {
  RootCells& c = use_root_cells(cx, fake_root_sources());
  g_model->cells = c;
  use_language_forwarder(cx, c);
  use_open_video_pipeline(cx, c, g_model->transcribe);
  if (g_model->resume) use_launch_resume(cx, c, *g_model->resume);
  cx.once([&] {
    if (const auto& f = g_model->forwarded_analysis)
      cx.spawn(forward_analysis_progress(f->first, f->second, c));
    return 0;
  });
  return rx::el("div");
}

// A worker that keeps each import's sender, so the test plays yt-dlp's side.
struct ScriptedWorkers {
  std::vector<base::Sender<ImportEvent>> senders;
  LinkImportWorker worker() {
    return [this](std::string, std::optional<DownloadSection>, base::Sender<ImportEvent> s) {
      senders.push_back(std::move(s));
    };
  }
};

ImportEvent text_event(ImportEvent::Kind kind, const fs::path& p) {
  return ImportEvent::with_text(kind, p.string());
}

class ImportWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    g_model = &model_;
    ASSERT_TRUE(set_current_workspace("aaaaaaaa-1111-4111-8111-111111111111").ok());
  }
  void mount() {
    host_.reset();  // the previous root goes before the next loop is installed
    host_.emplace();
    host_->mount(rx::component(WiredRoot));
  }
  void settle() { host_->settle(); }
  const RootCells& c() const { return model_.cells; }

  // A library video "<uuid>/<uuid>.mp4" made of `media`, with these stages.
  fs::path library_video(const std::string& uuid, const ImportStatus& status,
                         const std::string& media = "cuts.mp4") {
    const fs::path video = *original_videos_dir() / uuid / (uuid + ".mp4");
    fs::create_directories(video.parent_path());
    fs::copy_file(fs::path(TV_MEDIA_FIXTURES) / media, video);
    VideoInfo info;
    info.uuid = uuid;
    info.original_filename = "talk.mp4";
    info.import_status = status;
    EXPECT_TRUE(write_video_info(video, info).ok());
    return video;
  }

  static ImportStatus all_done() {
    ImportStatus s;
    s.scenes = s.faces = s.transcribing = s.clips = s.clip_titles = StepStatus::done();
    return s;
  }

  testsupport::TempHome home_;
  Model model_;
  std::optional<rx::headless::HeadlessHost> host_;
};

TEST_F(ImportWiring, ALinkImportKeepsItsRowUntilItEndsAndOpensTheVideo) {
  const fs::path done = library_video("11111111-2222-4333-8444-555555555555", all_done());
  ImportStatus waiting = all_done();
  waiting.transcribing = StepStatus::pending();
  const fs::path pending = library_video("66666666-7777-4888-8999-aaaaaaaaaaaa", waiting);
  struct Case {
    fs::path video;
    AppView opens_on;
  };
  for (const Case& k : {Case{done, view::kTranscript}, Case{pending, view::kImports}}) {
    SCOPED_TRACE(k.video.string());
    model_ = {};
    mount();
    c().current_view.set(view::kHome);
    c().player_position_secs.set(12.0);
    c().player_paused.set(false);
    ScriptedWorkers workers;
    const std::string link = "http://127.0.0.1:1/talk.mp4";
    start_link_import_from_dialog(c(), link, std::nullopt, workers.worker());
    EXPECT_EQ(c().current_view.peek(), view::kImports);
    ASSERT_EQ(c().pending_imports.peek().size(), 1u);
    EXPECT_EQ(c().pending_imports.peek()[0].path, link);
    EXPECT_EQ(c().pending_imports.peek()[0].title, "Downloading video");
    EXPECT_EQ(sidebar_inputs(c()).running_downloads(), std::vector<std::string>{link});

    auto& events = workers.senders.at(0);
    events.send(ImportEvent::with_text(ImportEvent::Kind::Title, "A <b>talk</b>"));
    events.send(text_event(ImportEvent::Kind::Created, k.video));
    events.send(ImportEvent::progress(0.25, 250, std::nullopt));
    settle();
    ASSERT_EQ(c().pending_imports.peek().size(), 1u);
    const PendingImport& row = c().pending_imports.peek()[0];
    EXPECT_EQ(row.path, k.video.string());  // re-keyed on Created
    EXPECT_EQ(row.title, "A <b>talk</b>");
    EXPECT_EQ(row.progress, 0.25);
    EXPECT_EQ(row.total, std::nullopt);
    // The sidebar's pill counts the running download once, by its folder.
    EXPECT_EQ(sidebar_inputs(c()).running_downloads(),
              std::vector<std::string>{k.video.parent_path().filename().string()});

    events.send(text_event(ImportEvent::Kind::Finished, k.video));
    settle();
    EXPECT_TRUE(c().pending_imports.peek().empty());
    ASSERT_TRUE(c().open_video.peek());
    EXPECT_EQ(c().open_video.peek()->path, k.video);
    EXPECT_EQ(c().open_video.peek()->url.find("/videos/%2F"), 0u);
    EXPECT_EQ(c().player_position_secs.peek(), 0.0);
    EXPECT_TRUE(c().player_paused.peek());
    EXPECT_EQ(c().current_view.peek(), k.opens_on);
  }
}

TEST_F(ImportWiring, AFailureShowsItsMessageUntilTheNextImportStarts) {
  mount();
  ScriptedWorkers workers;
  testsupport::DiagCapture diag;
  start_link_import_from_dialog(c(), "http://a/one", std::nullopt, workers.worker());
  start_link_import_from_dialog(c(), "http://a/two", DownloadSection{10, 70}, workers.worker());
  EXPECT_EQ(c().pending_imports.peek().size(), 2u);  // side by side
  EXPECT_TRUE(c().pending_imports.peek()[1].range.has_value());

  workers.senders.at(0).send(ImportEvent::with_text(ImportEvent::Kind::Failed, "no video found"));
  settle();
  EXPECT_EQ(c().import_error.peek(), "no video found");
  ASSERT_EQ(c().pending_imports.peek().size(), 1u);
  EXPECT_EQ(c().pending_imports.peek()[0].path, "http://a/two");
  EXPECT_TRUE(diag.contains("[import-modal] link import failed: no video found"));

  // A worker that dies without a last word leaves its row and the error.
  workers.senders.at(1) = {};
  settle();
  EXPECT_EQ(c().pending_imports.peek().size(), 1u);

  start_link_import_from_dialog(c(), "http://a/three", std::nullopt, workers.worker());
  EXPECT_EQ(c().import_error.peek(), std::nullopt);
}

TEST_F(ImportWiring, ASecondLiveQuestionReplacesTheFirstWhichCapturesWithoutLimit) {
  mount();
  ScriptedWorkers workers;
  start_link_import_from_dialog(c(), "http://a/live1", std::nullopt, workers.worker());
  start_link_import_from_dialog(c(), "http://a/live2", std::nullopt, workers.worker());
  auto [first_reply, first_slot] = make_live_duration_reply();
  auto [second_reply, second_slot] = make_live_duration_reply();
  workers.senders.at(0).send(ImportEvent::with_text(ImportEvent::Kind::Title, "Morning show"));
  ImportEvent ask1;
  ask1.kind = ImportEvent::Kind::LiveDurationRequest;
  ask1.reply = std::move(first_reply);
  workers.senders.at(0).send(std::move(ask1));
  settle();
  ASSERT_TRUE(c().live_duration_request.peek());
  EXPECT_EQ(c().live_duration_request.peek()->title, "Morning show");

  ImportEvent ask2;
  ask2.kind = ImportEvent::Kind::LiveDurationRequest;
  ask2.reply = std::move(second_reply);
  workers.senders.at(1).send(std::move(ask2));
  settle();
  EXPECT_EQ(c().live_duration_request.peek()->title, "this broadcast");
  EXPECT_EQ(wait_live_reply(*first_slot), std::nullopt);  // woken, no limit
  c().live_duration_request.peek()->reply->send(5);
  EXPECT_EQ(wait_live_reply(*second_slot), std::optional<std::uint32_t>(5));
}

TEST_F(ImportWiring, LanguageQuestionsReachTheDialogCellAndANewerOneReplacesTheOlder) {
  // The channel is the process's: a root mounted after another one has gone
  // (each on a loop of its own, as tests mount them) still gets the questions.
  for (int root = 0; root < 2; ++root) {
    SCOPED_TRACE(root);
    model_ = {};
    mount();
    // A raised flag makes the asking worker return right after its question
    // is sent, so the test needs no second thread.
    auto gone = std::make_shared<std::atomic<bool>>(true);
    ask_video_language("First talk", gone);
    settle();
    ASSERT_TRUE(c().language_request.peek());
    EXPECT_EQ(c().language_request.peek()->display_name, "First talk");
    ask_video_language("Second talk", gone);
    settle();
    EXPECT_EQ(c().language_request.peek()->display_name, "Second talk");
  }
}

// Records the transcription job's start and reports a short run.
TranscribeJob recording_transcription(std::vector<fs::path>& started, std::mutex& mu) {
  return [&started, &mu](fs::path video, base::Sender<TranscribeProgress> progress,
                         ClipGenReporter clips) {
    {
      std::lock_guard lk(mu);
      started.push_back(video);
    }
    progress.send({video, 0.4});
    progress.send({video, std::nullopt});
    clips.report(clip_gen::ClipsDone{3});
  };
}

TEST_F(ImportWiring, OpeningAFinishedVideoWithItsReportStartsNothing) {
  const fs::path video = library_video("bbbbbbbb-2222-4333-8444-555555555555", all_done());
  SceneReport report{kSceneSchemaVersion, 6.0, 320, 240, {Scene{0.0, {}}, Scene{2.0, {}}}};
  ASSERT_TRUE(write_scene_report(video, report).ok());
  std::vector<fs::path> started;
  std::mutex mu;
  model_.transcribe = recording_transcription(started, mu);
  mount();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(c().scene_view_state.peek()));
  testsupport::DiagCapture diag;
  open_imported_video(c(), video);
  settle();
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(diag.contains("[scenes] cache hit: 2 scenes, 0 with faces"));
  auto* ready = std::get_if<scene_view::Ready>(&c().scene_view_state.peek());
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->scenes.size(), 2u);
  EXPECT_EQ(ready->source_size, (std::make_pair(320u, 240u)));
  EXPECT_EQ(c().analysis_progress.peek(), std::nullopt);

  c().open_video.set(std::nullopt);
  settle();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(c().scene_view_state.peek()));
}

// A trim or crop replaces the open video's file and re-runs its analysis
// outside the open-video pipeline: when that analysis ends, the scene state
// (the player's duration and frame size) shows the new report, not the old.
TEST_F(ImportWiring, AReimportsAnalysisOfTheOpenVideoReplacesItsSceneState) {
  const fs::path video = library_video("bbbbbbbb-2222-4333-8444-666666666666", all_done());
  ASSERT_TRUE(write_scene_report(video, {kSceneSchemaVersion, 6.0, 320, 240, {Scene{0.0, {}}}}).ok());
  rx::Channel<AnalysisProgress> progress;
  model_.forwarded_analysis.emplace(video, progress);
  mount();
  open_imported_video(c(), video);
  settle();
  ASSERT_TRUE(std::holds_alternative<scene_view::Ready>(c().scene_view_state.peek()));

  ASSERT_TRUE(write_scene_report(video, {kSceneSchemaVersion, 2.5, 160, 120, {Scene{0.0, {}}}}).ok());
  progress.send(AnalysisProgress{AnalysisPhase::Faces, 0.5});
  progress.close();
  settle();
  auto* ready = std::get_if<scene_view::Ready>(&c().scene_view_state.peek());
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->duration, 2.5);
  EXPECT_EQ(ready->source_size, (std::make_pair(160u, 120u)));
  EXPECT_EQ(c().analysis_progress.peek(), std::nullopt);
}

TEST_F(ImportWiring, OpeningAPendingVideoTranscribesAndAnalysesIt) {
  ImportStatus status;  // every stage after the download pending
  const fs::path video = library_video("cccccccc-2222-4333-8444-555555555555", status);
  std::vector<fs::path> started;
  std::mutex mu;
  model_.transcribe = recording_transcription(started, mu);
  mount();
  c().current_view.set(view::kVideos);
  open_imported_video(c(), video);
  host_->loop().run_ready();
  // Analysing at once, before the analysis reports anything.
  auto* analysing = std::get_if<scene_view::Analysing>(&c().scene_view_state.peek());
  ASSERT_TRUE(analysing);
  EXPECT_EQ(analysing->progress, 0.0);

  settle();  // both jobs ran to their ends
  EXPECT_EQ(started, std::vector<fs::path>{video});
  EXPECT_EQ(c().transcription_progress.peek(), std::nullopt);  // the Done of this video
  ASSERT_TRUE(c().clip_generation_event.peek());
  EXPECT_EQ(c().clip_generation_event.peek()->event, ClipGenEvent(clip_gen::ClipsDone{3}));
  auto* ready = std::get_if<scene_view::Ready>(&c().scene_view_state.peek());
  ASSERT_TRUE(ready);
  EXPECT_GE(ready->scenes.size(), 1u);
  EXPECT_TRUE(ready->source_size.has_value());
  EXPECT_EQ(c().analysis_progress.peek(), std::nullopt);
  const ImportStatus after = read_video_info(video)->import_status;
  EXPECT_EQ(after.scenes, StepStatus::done());
  EXPECT_EQ(after.faces, StepStatus::done());
  EXPECT_TRUE(read_scene_report(video).has_value());

  host_->advance(kClipEventShownMs - 1);
  EXPECT_TRUE(c().clip_generation_event.peek());
  host_->advance(1);
  EXPECT_EQ(c().clip_generation_event.peek(), std::nullopt);
}

TEST_F(ImportWiring, AReopenDuringTheAnalysisFollowsItInsteadOfStartingAnother) {
  ImportStatus status;
  const fs::path video = library_video("ffffffff-2222-4333-8444-555555555555", status);
  mount();
  open_imported_video(c(), video);
  host_->loop().run_ready();  // the analysis thread is registered and running
  testsupport::DiagCapture diag;
  open_imported_video(c(), video);
  host_->loop().run_ready();
  EXPECT_TRUE(std::holds_alternative<scene_view::Analysing>(c().scene_view_state.peek()));
  settle();
  // The follower reads the running job's table every half second until the
  // job is gone, then shows the stored report.
  for (int turn = 0; turn < 40 && !std::holds_alternative<scene_view::Ready>(
                                      c().scene_view_state.peek());
       ++turn)
    host_->advance(kRunningAnalysisPollMs);
  ASSERT_TRUE(std::holds_alternative<scene_view::Ready>(c().scene_view_state.peek()));
  EXPECT_EQ(c().analysis_progress.peek(), std::nullopt);
  // One analysis ran: the second opening detected nothing itself.
  std::size_t detections = 0;
  for (const auto& line : diag.lines()) detections += line.find("scenes detected") != std::string::npos;
  EXPECT_EQ(detections, 1u);
}

TEST_F(ImportWiring, TheLaunchWalkResumesPendingVideosAndShowsTheirProgress) {
  ImportStatus transcribing = all_done();
  transcribing.transcribing = StepStatus::pending();
  const fs::path video = library_video("dddddddd-2222-4333-8444-555555555555", transcribing);
  library_video("eeeeeeee-2222-4333-8444-555555555555", all_done());
  std::mutex mu;
  std::vector<fs::path> resumed;
  ResumeJobs jobs;
  jobs.transcribe = [&](fs::path v, base::Sender<double> progress,
                        base::Sender<ClipGenEvent> clips) {
    {
      std::lock_guard lk(mu);
      resumed.push_back(v);
    }
    progress.send(0.65);
    clips.send(clip_gen::ClipsProgress{1, 4});
  };
  jobs.clips = [](fs::path, base::Sender<ClipGenEvent>) { FAIL(); };
  jobs.clip_titles = [](std::string, fs::path, base::Sender<std::pair<std::uint64_t, std::uint64_t>>) {
    FAIL();
  };
  jobs.analysis = [](fs::path, base::Sender<AnalysisProgress>) { FAIL(); };
  model_.resume = jobs;
  testsupport::DiagCapture diag;
  mount();
  EXPECT_EQ(resumed, std::vector<fs::path>{video});
  EXPECT_TRUE(diag.contains("next: Some(Transcribing)"));
  EXPECT_TRUE(diag.contains("[resume] library walk complete"));
  // The forwarders cleared what they showed once the job's senders went.
  EXPECT_EQ(c().transcription_progress.peek(), std::nullopt);
  EXPECT_EQ(c().clip_generation_event.peek(), std::nullopt);
}

}  // namespace
}  // namespace tv
