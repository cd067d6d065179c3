// The resume, self-heal and re-import rules over fixture libraries, with the
// stage jobs replaced by recorders; and the link import's cells.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/workspaces.h"
#include "clips/import/link_import_cells.h"
#include "clips/import/resume.h"
#include "media/analysis/analysis_jobs.h"
#include "media/import/import_ended.h"
#include "media/import/stage_failures.h"
#include "media/import_status.h"
#include "media/metadata_dir.h"
#include "media/jobs.h"
#include "media/library/folders.h"
#include "media/scene_report.h"
#include "media/transcript_file.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using testsupport::write_text;

// The workspace every test here makes current; the library paths below depend on it.
constexpr const char* kWs = "0b0b0b0b-0b0b-4b0b-8b0b-0b0b0b0b0b0b";
// A video's uuid names both its folder and its file, so these strings come back as the stems in
// the recorders' entries.
constexpr const char* kV1 = "11111111-1111-4111-8111-111111111111";
constexpr const char* kV2 = "22222222-2222-4222-8222-222222222222";

// Gives all six steps the same status. Where the tests spell the six out, the download comes
// first, the two analysis stages (scenes, faces) second and third, then transcribing, clips and
// clip titles.
ImportStatus all(StepStatus s) { return {s, s, s, s, s, s}; }

// Each test gets a temporary home with a current workspace. The recorders may be called from job
// threads, so what they write is guarded by mu_, and a test waits for a job through was_started()
// instead of reading started_ directly.
class ResumeTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so home_ is already in place when the workspace
  // is set. The check is an EXPECT because gtest's ASSERT macros return from the function, which a
  // constructor does not allow.
  ResumeTest() {
    EXPECT_TRUE(set_current_workspace(kWs).ok());
    // The starter is set outside the fixture and captures `this`, so the destructor has to take it
    // back before the members go away.
    set_missing_title_starter([this](const fs::path& v) {
      std::lock_guard lk(mu_);
      titled_.push_back(v);
    });
    // Each recorder notes the job's name and video and returns at once. It writes no status and no
    // files, so whatever a test reads back from disk was put there by the resume or re-import code
    // itself.
    sinks_.jobs.transcribe = [this](fs::path v, base::Sender<double>, base::Sender<ClipGenEvent>) { note("transcribe", v); };
    sinks_.jobs.clips = [this](fs::path v, base::Sender<ClipGenEvent>) { note("clips", v); };
    sinks_.jobs.clip_titles = [this](std::string, fs::path v, base::Sender<std::pair<std::uint64_t, std::uint64_t>>) { note("titles", v); };
    sinks_.jobs.analysis = [this](fs::path v, base::Sender<AnalysisProgress>) { note("analysis", v); };
    // The job recorders ignore their senders, so default-constructed ones are enough.
    sinks_.transcribe = [] { return base::Sender<double>(); };
    sinks_.clipgen = [] { return base::Sender<ClipGenEvent>(); };
    sinks_.clip_titles = [] { return base::Sender<std::pair<std::uint64_t, std::uint64_t>>(); };
    sinks_.analysis = [] { return base::Sender<AnalysisProgress>(); };
  }
  // Without this reset a title asked for after the test would call into a destroyed fixture.
  ~ResumeTest() override { set_missing_title_starter(nullptr); }

  // Records one started job as its name, a space and the video's stem, for example "analysis
  // 11111111-1111-4111-8111-111111111111".
  void note(const char* what, const fs::path& v) {
    {
      std::lock_guard lk(mu_);
      started_.push_back(std::string(what) + " " + v.stem().string());
    }
    // Notified after the lock's block has closed, so a woken waiter can take mu_ straight away.
    started_cv_.notify_all();
  }

  // Waits for a job that runs on a thread of its own to have been started.
  bool was_started(const std::string& entry) {
    std::unique_lock lk(mu_);
    // The predicate is checked before any waiting, so a job recorded earlier returns true at once.
    // One that never starts costs ten seconds and gives false instead of hanging the test.
    return started_cv_.wait_for(lk, std::chrono::seconds(10), [&] {
      return std::find(started_.begin(), started_.end(), entry) != started_.end();
    });
  }

  // Follows the library layout <originals>/<uuid>/<uuid>.mp4. The directory is dereferenced
  // unchecked, so a current workspace is needed first.
  fs::path video(const std::string& uuid) const { return *original_videos_dir() / uuid / (uuid + ".mp4"); }

  // Writes a video's record and, unless with_file is false, a text file in place of the mp4. A
  // record without the file, with a source address and a pending download, is what an interrupted
  // download looks like. It returns a path, so its check is an EXPECT: an ASSERT works only in a
  // function returning void.
  fs::path add_video(const std::string& uuid, const ImportStatus& status, bool with_file = true,
                     std::optional<std::string> source = std::nullopt) {
    const fs::path v = video(uuid);
    if (with_file) write_text(v, "video");
    VideoInfo info;
    info.uuid = uuid;
    info.original_filename = "orig";
    info.title = "Title";
    info.source_url = source;
    info.import_status = status;
    EXPECT_TRUE(write_video_info(v, info).ok());
    return v;
  }

  // Declared first, so it is built before the other members and destroyed after them.
  testsupport::TempHome home_;
  ResumeSinks sinks_;
  std::mutex mu_;
  std::condition_variable started_cv_;
  // Guarded by mu_, with started_cv_ signalling each new entry.
  std::vector<std::string> started_;
  // The videos a title was asked for, in order of asking.
  std::vector<fs::path> titled_;
};

TEST_F(ResumeTest, PlanStartsAtMostOneTranscriptionStageAndTheAnalysisWhenEitherIsPending) {
  const auto P = StepStatus::pending();
  const auto D = StepStatus::done();
  const auto S = StepStatus::skipped("x");
  struct Case {
    ImportStatus status;
    ResumePlan plan;
  };
  // The plan's flags stand for transcribing, clips, clip titles and analysis. In the second row
  // clips and titles are both pending but only clips start. In the third a skipped transcription
  // does not hold back the titles. Either analysis stage alone starts the analysis, and a pending
  // download alone starts nothing.
  const std::vector<Case> cases = {
      {all(P), {true, false, false, true}},
      {{D, D, D, D, P, P}, {false, true, false, false}},
      {{D, D, D, S, D, P}, {false, false, true, false}},
      {{D, P, D, D, D, D}, {false, false, false, true}},
      {{D, D, P, D, D, D}, {false, false, false, true}},
      {{P, D, D, D, D, D}, {}},
      {all(D), {}},
  };
  // A `{}` plan has no flag set, so the last two rows expect that nothing starts.
  for (const auto& c : cases) EXPECT_EQ(plan_resume(c.status), c.plan);
}

TEST_F(ResumeTest, ACleanLibraryLogsOnlyTheWalkLine) {
  const fs::path v = add_video(kV1, all(StepStatus::done()));
  // A minimal WebP header. The length 24 is passed because the text holds NUL bytes, at the first
  // of which a plain C string would end. The RIFF size field says 16, the bytes that follow the
  // first eight.
  write_text(v.parent_path() / (v.stem().string() + "-cover.webp"),
             std::string("RIFF\x10\0\0\0WEBPVP8 \x04\0\0\0abcd", 24));
  testsupport::DiagCapture diag;
  // Neither callback may run: with every step done, a restart or a resume is a failure.
  resume_pending_imports({[](const PendingDownload&, std::optional<std::string>) { FAIL(); },
                          [](const fs::path&) { FAIL(); }});
  // The library listing says what it says about covers; the walk itself
  // has nothing to repair or resume.
  std::vector<std::string> walk;
  for (const auto& line : diag.lines()) {
    if (!line.starts_with("[library]")) walk.push_back(line);
  }
  EXPECT_EQ(walk, (std::vector<std::string>{"[resume] library walk complete"}));
}

TEST_F(ResumeTest, TheWalkRestartsUnfinishedDownloadsAndResumesPendingStages) {
  ImportStatus downloading = all(StepStatus::pending());
  // No file on disk and a source address, so the walk has a download to restart.
  const fs::path pending = add_video(kV1, downloading, false, "https://example.com/a");
  VideoInfo with_section = *read_video_info(pending);
  // The section is in seconds. It comes back below as the label "1:30–2:30", since 90 s is 1:30
  // and 150 s is 2:30.
  with_section.download_section = DownloadSection{90, 150};
  ASSERT_TRUE(write_video_info(pending, with_section).ok());
  // Downloading still pending, but the file is there: not a download.
  const fs::path present = add_video(kV2, downloading, true, "https://example.com/b");

  std::vector<std::pair<PendingDownload, std::optional<std::string>>> restarted;
  std::vector<fs::path> resumed;
  testsupport::DiagCapture diag;
  resume_pending_imports({[&](const PendingDownload& d, std::optional<std::string> label) {
                            restarted.emplace_back(d, label);
                          },
                          [&](const fs::path& v) { resumed.push_back(v); }});

  // An ASSERT, since the next lines index the first element.
  ASSERT_EQ(restarted.size(), 1u);
  EXPECT_EQ(restarted[0].first.path, pending);
  EXPECT_EQ(restarted[0].first.source_url, "https://example.com/a");
  // The restarted download is named by the record's title, not by its original filename "orig".
  EXPECT_EQ(restarted[0].first.name, "Title");
  EXPECT_EQ(restarted[0].second, "1:30–2:30");
  // The video being downloaded is left to its download; the other one was
  // healed (downloading done) and resumed at its scenes.
  EXPECT_EQ(resumed, std::vector<fs::path>{present});
  // The download step must not turn up as the next stage to resume: one video goes to the restart
  // callback and the other is healed past that step first.
  EXPECT_FALSE(diag.contains("Some(Downloading)"));
  EXPECT_TRUE(diag.contains("— next: Some(Scenes)"));
  // Read back from disk, which shows that the healed status was saved and not just used for this
  // walk.
  EXPECT_TRUE(read_import_status(present).downloading == StepStatus::done());

  // An import that ended on a failure before the walk reached it (begun in
  // this run) waits for its row's Retry.
  note_import_ended(present, "the server did not answer", EndedStep::Transcribing);
  // Emptied first, so that an entry from the first walk cannot be taken for one from the second.
  resumed.clear();
  resume_pending_imports({[](const PendingDownload&, std::optional<std::string>) {},
                          [&](const fs::path& v) { resumed.push_back(v); }});
  EXPECT_TRUE(resumed.empty());
  forget_import_ended(present);
}

// A file the analysis cannot read fails at every launch: after the second
// failure of the same stage for the same file the walk leaves it alone, and
// a new file (a trim, a crop) is tried again.
TEST_F(ResumeTest, AStageThatFailedTwiceForTheSameFileIsNotRunAgain) {
  // Its download is pending too, but the file exists, so the walk heals that step and goes on to
  // the analysis.
  const fs::path v = add_video(kV1, all(StepStatus::pending()));  // "video" as text
  // Stands for one launch and returns how many videos were handed on to be resumed. There is no
  // source address to download from, so the restart callback must stay unused.
  auto walk = [&] {
    std::vector<fs::path> resumed;
    resume_pending_imports({[](const PendingDownload&, std::optional<std::string>) { FAIL(); },
                            [&](const fs::path& r) { resumed.push_back(r); }});
    return resumed.size();
  };
  // The real analysis job over a text file: each run is one failure.
  const struct {
    // The rows are three launches in turn. The first two each resume the video and raise the count
    // to 1 and then 2; the third resumes nothing, and the count stays at 2.
    std::size_t resumed_before;
    int failures_after;
  } launches[] = {{1, 1}, {1, 2}, {0, 2}};
  for (const auto& launch : launches) {
    testsupport::DiagCapture diag;
    EXPECT_EQ(walk(), launch.resumed_before);
    if (launch.resumed_before) {
      // The job returns true although the analysis fails. The failure itself is read from
      // ended_steps() for the row and from stage_failure() for the count.
      EXPECT_TRUE(run_resume_analysis_job(v, {}));
      // Its row says why until the Retry (or the next launch) runs it again.
      const auto why = ended_steps(v).analysis;
      ASSERT_TRUE(why);
      // rfind with position 0 is a starts-with test. The text after the prefix comes from the
      // failing tool and is left open.
      EXPECT_EQ(why->rfind("scene detection: ", 0), 0u) << *why;
      // An ended import alone keeps the walk away, as the test above shows. Forgetting it acts out
      // a new launch, so from here on only the failure count can hold the video back.
      forget_import_ended(v);
    }
    const auto failure = stage_failure(v);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->stage, ImportStage::Scenes);
    EXPECT_EQ(failure->count, launch.failures_after);
    EXPECT_EQ(failure->error.rfind("scene detection: ", 0), 0u) << failure->error;
    if (!launch.resumed_before) {
      // The walk gives its reason in the log when it passes the video over.
      EXPECT_TRUE(diag.contains("[resume] " + v.string() + " — left alone: Scenes failed 2 times"));
    }
  }
  EXPECT_TRUE(read_import_status(v).scenes.is_pending()) << "still unfinished, not reported done";
  EXPECT_EQ(gave_up_text(*stage_failure(v)).rfind("Scene detection failed 2 times", 0), 0u);

  // Another stage's failure counts from one again.
  note_stage_failure(v, ImportStage::Transcribing, "upload: offline");
  // Scenes stood at 2. The record holds one stage at a time, so the first transcription failure
  // replaces it with a count of 1.
  EXPECT_EQ(stage_failure(v), (StageFailure{ImportStage::Transcribing, 1, "upload: offline"}));
  // The second failure of this stage brings the count to 2, and the walk gives up on it just as it
  // did on the scenes.
  note_stage_failure(v, ImportStage::Transcribing, "upload: offline");
  EXPECT_EQ(walk(), 0u);
  // A new file at the same path is tried again.
  write_text(v, "a different file");
  // The failure belongs to the file it happened on. Once the content differs the record no longer
  // applies, though nothing has removed it explicitly.
  EXPECT_EQ(stage_failure(v), std::nullopt);
  EXPECT_EQ(walk(), 1u);
  // A damaged record counts as none.
  note_stage_failure(v, ImportStage::Scenes, "x");
  note_stage_failure(v, ImportStage::Scenes, "x");
  write_text(metadata_dir_path(v) / "import-failure.json", "{\"file\": 1}");
  EXPECT_EQ(stage_failure(v), std::nullopt);
}

TEST_F(ResumeTest, SelfHealRepairs) {
  // Without info.json: nothing written, the default status starts nothing.
  const fs::path bare = video(kV1);
  write_text(bare, "video");
  // The folder has an mp4 but no record, and healing must not invent one.
  self_heal_video_folder(bare);
  EXPECT_FALSE(fs::exists(bare.parent_path() / "info.json"));

  // A report of another schema resets both analysis stages and stays.
  const fs::path v = add_video(kV2, {StepStatus::pending(), StepStatus::done(), StepStatus::skipped("x"),
                                     StepStatus::done(), StepStatus::done(), StepStatus::done()});
  // Valid JSON with a schema version the analysis does not accept. Healing goes by the version and
  // leaves the file where it is.
  write_text(scene_report_path(v), R"({"schema_version": 1, "duration": 1, "scenes": []})");
  VideoInfo untitled = *read_video_info(v);
  // A title of blanks counts as no title. Together with the transcript written below it makes
  // healing ask for one.
  untitled.title = "   ";
  ASSERT_TRUE(write_video_info(v, untitled).ok());
  write_text(transcript_json_path(v), R"({"text": "hi", "words": [], "paragraphs": []})");
  // A key this program does not know goes when the record is written back.
  const fs::path record = v.parent_path() / "info.json";
  std::string text = testsupport::read_text(record);
  // Inserted straight after the opening brace with a trailing comma, so the fields that follow
  // keep the document valid.
  text.insert(text.find('{') + 1, "\n  \"legacy_key\": 1,");
  write_text(record, text);
  // Shows that the reader accepts the unknown key. Its absence after healing is then due to the
  // rewrite, not to a record that could not be read.
  ASSERT_TRUE(read_video_info(v));
  testsupport::DiagCapture diag;
  self_heal_video_folder(v);
  EXPECT_EQ(testsupport::read_text(record).find("legacy_key"), std::string::npos);

  const ImportStatus s = read_import_status(v);
  EXPECT_TRUE(s.scenes.is_pending());
  // Faces had been skipped, not done. A report of another schema puts a skipped stage back to
  // pending as well.
  EXPECT_TRUE(s.faces.is_pending());
  EXPECT_TRUE(s.downloading == StepStatus::done());
  EXPECT_TRUE(fs::exists(scene_report_path(v)));
  // Exactly one title was asked for, and for this video only.
  EXPECT_EQ(titled_, std::vector<fs::path>{v});
  EXPECT_TRUE(diag.contains("self-heal: downloading -> Done (mp4 already on disk)"));

  // Transcribing skipped without a transcript: no title is asked for.
  titled_.clear();
  // The recorder wrote no title, so the record's is still blank. What differs from the first
  // healing is the missing transcript and the skipped step, and those must be what stops the
  // request.
  fs::remove(transcript_json_path(v));
  ASSERT_TRUE(update_video_info(v, [](VideoInfo& i) {
                i.import_status.transcribing = StepStatus::skipped("no speech");
                return true;
              }).ok());
  self_heal_video_folder(v);
  EXPECT_TRUE(titled_.empty());
}

// Runs the two re-imports one after the other on the same folder. The one after a crop drops what
// depends on the picture (scenes, thumbnails, the WebP cover) and keeps the transcript. The full
// one also drops the audio, all metadata and the clips. The JPEG cover outlives both.
TEST_F(ResumeTest, ReimportsStopRunningJobsFirstAndKeepTheJpegCover) {
  const fs::path v = add_video(kV1, all(StepStatus::done()));
  const fs::path folder = v.parent_path();
  const std::string stem = v.stem().string();
  write_text(folder / (stem + "-cover.webp"), "webp");
  write_text(folder / (stem + "-cover.jpg"), "jpg");
  write_text(folder / (stem + "-audio.m4a"), "m4a");
  write_text(folder / "metadata/transcript.json", "{}");
  write_text(folder / "metadata/scenes.json", "{}");
  write_text(folder / "metadata/thumbs/scene_0.webp", "t");
  write_text(*video_clips_dir(stem) / "c/clip.json", "{}");

  // A running analysis that only ends once cancelled; the re-import must not
  // touch anything before it has ended.
  std::atomic<bool> wiped_while_running{false};
  // Holding the ticket is what makes an analysis count as running for this video.
  auto ticket = JobRegistry::global().try_start(v, JobKind::Analysis);
  ASSERT_TRUE(ticket);
  // The ticket moves into the lambda and so lives in the thread's own copy; it is released when
  // the thread is through with it, after the check below.
  std::thread job([&, t = std::move(*ticket)]() mutable {
    while (!t.cancelled()) std::this_thread::yield();
    // Runs after the cancellation but before the ticket is released. If scenes.json is already
    // gone here, the re-import did not wait for the job to end.
    if (!fs::exists(folder / "metadata/scenes.json")) wiped_while_running = true;
  });

  reimport_after_crop(v, sinks_);
  // Joined before the flag is read and before the locals captured by reference can go out of
  // scope.
  job.join();
  EXPECT_FALSE(wiped_while_running);
  EXPECT_FALSE(fs::exists(folder / "metadata/scenes.json"));
  EXPECT_FALSE(fs::exists(folder / "metadata/thumbs"));
  EXPECT_TRUE(fs::exists(folder / "metadata/transcript.json"));
  EXPECT_FALSE(fs::exists(folder / (stem + "-cover.webp")));
  EXPECT_TRUE(fs::exists(folder / (stem + "-cover.jpg")));
  ImportStatus crop = read_import_status(v);
  EXPECT_TRUE(crop.scenes.is_pending() && crop.faces.is_pending());
  // Cropping does not change the sound, so the transcription stays done.
  EXPECT_TRUE(crop.transcribing == StepStatus::done());

  // Now the whole import starts over, from the state the crop left behind.
  reimport_video(v, sinks_);
  EXPECT_FALSE(fs::exists(folder / "metadata"));
  EXPECT_FALSE(fs::exists(folder / (stem + "-audio.m4a")));
  EXPECT_FALSE(fs::exists(*video_clips_dir(stem) / "c"));
  EXPECT_TRUE(fs::exists(folder / (stem + "-cover.jpg")));
  // The record itself survives. Only its import status goes back to the default.
  EXPECT_TRUE(read_video_info(v)->title == "Title");
  const ImportStatus fresh = read_import_status(v);
  // The recorders write no status, so the default set by the re-import is still there even if the
  // jobs have already been started.
  EXPECT_TRUE(fresh == ImportStatus{});
  // The jobs start on threads of their own and may not have been recorded when reimport_video()
  // returns, so both checks wait.
  EXPECT_TRUE(was_started("analysis " + stem));
  EXPECT_TRUE(was_started("transcribe " + stem));
}

TEST_F(ResumeTest, LinkImportReceiverFollowsTheEventsOfItsRow) {
  using Kind = ImportEvent::Kind;
  LinkImportCells cells;
  // Left over from an earlier import. Adding a row has to clear it.
  cells.import_error = "old failure";
  std::vector<std::string> opened;
  // Rows keep the order they were added in: index 0 is the first address, index 1 the second.
  add_link_import_row(cells, "https://a", DownloadSection{90, 150});
  add_link_import_row(cells, "https://b", std::nullopt);
  EXPECT_FALSE(cells.import_error);
  EXPECT_EQ(cells.active_downloads[0].title, "Downloading video");
  EXPECT_EQ(cells.active_downloads[0].range, "1:30–2:30");

  // A receiver is tied to its row by the address it was given, and handles only that row's events.
  LinkImportReceiver a("https://a", [&](const std::string& p) { opened.push_back(p); });
  LinkImportReceiver b("https://b", [&](const std::string& p) { opened.push_back(p); });
  EXPECT_TRUE(a.handle(ImportEvent::with_text(Kind::Title, "Talk"), cells));
  // Until this event a row's path holds its address, as the second row still shows below. The
  // receiver has to keep finding its row after the path has changed, which the progress event then
  // tests.
  EXPECT_TRUE(a.handle(ImportEvent::with_text(Kind::Created, "/lib/u/u.mp4"), cells));
  EXPECT_TRUE(a.handle(ImportEvent::progress(0.5, 50, 100), cells));
  EXPECT_EQ(cells.active_downloads[0].path, "/lib/u/u.mp4");
  EXPECT_EQ(cells.active_downloads[0].title, "Talk");
  EXPECT_EQ(cells.active_downloads[0].progress, 0.5);
  EXPECT_EQ(cells.active_downloads[1].path, "https://b");

  // Two live questions: the second replaces the first, whose download goes
  // on without a limit.
  auto [first_reply, first_slot] = make_live_duration_reply();
  auto [second_reply, second_slot] = make_live_duration_reply();
  ImportEvent ask1;
  ask1.kind = Kind::LiveDurationRequest;
  ask1.reply = std::move(first_reply);
  // The copy takes the first question's reply with it, so the next line must give it its own.
  // Otherwise both questions would answer into the first slot.
  ImportEvent ask2 = ask1;
  ask2.reply = std::move(second_reply);
  a.handle(std::move(ask1), cells);
  EXPECT_EQ(cells.live_duration_prompt->title, "Talk");
  b.handle(std::move(ask2), cells);
  // The second receiver has had no Title event, so the prompt falls back to a general phrase
  // instead of the row's "Downloading video".
  EXPECT_EQ(cells.live_duration_prompt->title, "this broadcast");
  // The replaced question is answered with no value, so a download waiting on it goes on instead
  // of blocking for good.
  EXPECT_EQ(wait_live_reply(*first_slot), std::nullopt);
  cells.live_duration_prompt->reply->send(5);
  EXPECT_EQ(wait_live_reply(*second_slot), 5u);

  // A row the user removed ignores later progress; the end still opens.
  cells.active_downloads.erase(cells.active_downloads.begin());
  const auto before = cells.active_downloads;
  a.handle(ImportEvent::progress(0.9, 90, 100), cells);
  EXPECT_EQ(cells.active_downloads, before);
  // handle() returns false for the event that ends an import, finished or failed, and true while
  // more may follow.
  EXPECT_FALSE(a.handle(ImportEvent::with_text(Kind::Finished, "/lib/u/u.mp4"), cells));
  EXPECT_EQ(opened, std::vector<std::string>{"/lib/u/u.mp4"});

  testsupport::DiagCapture diag;
  // A failure takes the row away and keeps its text in import_error, where the next added row
  // clears it again.
  EXPECT_FALSE(b.handle(ImportEvent::with_text(Kind::Failed, "Couldn't download"), cells));
  EXPECT_TRUE(cells.active_downloads.empty());
  EXPECT_EQ(cells.import_error, "Couldn't download");
  EXPECT_TRUE(diag.contains("[import-modal] link import failed: Couldn't download"));
  add_link_import_row(cells, "https://c", std::nullopt);
  EXPECT_FALSE(cells.import_error);
}

TEST_F(ResumeTest, OpenedVideoAddressAndView) {
  // The whole path becomes one segment of the address: slashes turn into %2F, the blank into %20,
  // and "é" into its two UTF-8 bytes %C3%A9. Letters and the dot stay.
  EXPECT_EQ(imported_video_address("/a b/é.mp4"), "/videos/%2Fa%20b%2F%C3%A9.mp4");
  EXPECT_EQ(imported_video_view(all(StepStatus::done())), kTranscriptView);
  // Only the clip titles are still pending here, and that is enough to open the imports view
  // instead of the transcript.
  EXPECT_EQ(imported_video_view({StepStatus::done(), StepStatus::skipped("x"), StepStatus::done(),
                                 StepStatus::done(), StepStatus::done(), StepStatus::pending()}),
            kImportsView);

  std::optional<std::pair<fs::path, double>> cell{{"/w/v2/v2.mp4", 0.4}};
  // A cell that names another video must be left alone.
  clear_if_names(cell, "/w/v1/v1.mp4");
  EXPECT_TRUE(cell);
  clear_if_names(cell, "/w//v2/./v2.mp4");
  EXPECT_TRUE(cell);  // compared component by component, "." is a component
  // A doubled slash adds no component, so this path equals the stored one and the cell is cleared.
  clear_if_names(cell, "/w//v2/v2.mp4");
  EXPECT_FALSE(cell);
}

}  // namespace
}  // namespace tv
