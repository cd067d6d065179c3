/*
 * Builds the import progress rows for one video and checks their labels, statuses and markup. The
 * fixture puts the video, its info file and its clips under a temporary home; a test then passes
 * live analysis, pipeline progress or ended steps to build_import_steps, which combines them with
 * what is on disk. The tests index the six rows by position: source, scenes, faces, transcript,
 * clip creation, clip naming. The last test renders a single row on its own.
 */
#include "ui/widgets/import_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/workspaces.h"
#include "clips/clip_record.h"
#include "media/library/folders.h"
#include "media/library/video_info.h"
#include "media/transcript_file.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace st = import_step;
using Status = ImportStepStatus;

// The same id names the video's directory, its file stem, the uuid in its info and the video_uuid
// of its clips, and these must agree.
constexpr const char* kId = "3c1e2d4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f";

class ImportStepsTest : public ::testing::Test {
 protected:
  // home_ is a member, so it is constructed before this body runs, and the workspace and paths
  // below are resolved with the temporary home in place.
  ImportStepsTest() {
    create_default_workspace();
    video_.path = *original_videos_dir() / kId / (std::string(kId) + ".mp4");
    testsupport::write_text(video_.path, "x");
  }
  // Replaces the info file, leaving the other stages at their VideoInfo defaults. A failed ASSERT
  // here returns from this helper, not from the calling test.
  void write_info(std::optional<std::string> source_url, StepStatus clip_titles) {
    VideoInfo info;
    info.uuid = kId;
    info.source_url = std::move(source_url);
    info.import_status.clip_titles = std::move(clip_titles);
    ASSERT_TRUE(write_video_info(video_.path, info).ok());
  }
  void add_clip(std::string uuid, std::optional<std::string> title) {
    Clip c;
    c.uuid = uuid;
    c.video_uuid = kId;
    c.title = std::move(title);
    testsupport::write_text(*video_clips_dir(kId) / uuid / "clip.json", serialize_clip(c));
  }
  // Builds the rows anew on each call, so a test can change files between calls. No ended steps
  // are passed; the tests about failures call build_import_steps directly.
  std::vector<Status> statuses(const PipelineProgress& p, LiveAnalysis live = {}) {
    std::vector<Status> out;
    for (const auto& s : build_import_steps(video_, live, p)) out.push_back(s.status);
    return out;
  }
  // Enough progress to make the video show its rows, for tests that look at the other rows.
  PipelineProgress transcribing(double f = 0.5) {
    PipelineProgress p;
    p.transcribe = PipelineProgress::Transcribe{video_.path, f};
    return p;
  }
  testsupport::TempHome home_;
  LibraryVideo video_;
};

TEST_F(ImportStepsTest, NothingRunningForThisVideoGivesNoRows) {
  write_info(std::nullopt, StepStatus::pending());
  const std::filesystem::path other = video_.path.parent_path() / "other.mp4";
  PipelineProgress elsewhere;
  elsewhere.transcribe = PipelineProgress::Transcribe{other, 0.3};
  elsewhere.clipgen = PipelineProgress::Clips{other, clip_gen::ClipsStarted{}};
  elsewhere.analysis = PipelineProgress::Analysis{other, AnalysisPhase::Faces, 0.2};
  EXPECT_TRUE(build_import_steps(video_, {}, {}).empty());
  EXPECT_TRUE(build_import_steps(video_, {}, elsewhere).empty());
  EXPECT_TRUE(build_import_steps(video_, {false, AnalysisPhase::Scenes, 0.4}, {}).empty());
  // Matched component by component.
  PipelineProgress same;
  // The "." changes the spelling but not the file, so the progress still belongs to this video and
  // all six rows appear.
  same.transcribe = PipelineProgress::Transcribe{video_.path.parent_path() / "." / video_.path.filename(), 0.3};
  EXPECT_EQ(build_import_steps(video_, {}, same).size(), 6u);
}

TEST_F(ImportStepsTest, SourceRowLabels) {
  struct Case {
    std::optional<std::string> url;
    const char* label;
  } cases[] = {
      {std::nullopt, "File imported"},
      {"https://WWW.YouTube.COM/watch?v=1", "Imported from YouTube"},
      {"https://www.www.youtu.be/x", "Imported from YouTube"},
      {"https://m.example.org/v", "Imported from M"},
      {"https://gaming.youtube.com/v", "Imported from Gaming"},
      {"https://user:pw@vm.tiktok.com:443/x", "Imported from TikTok"},
      {"https://twitter.com/a", "Imported from X"},
      {"https://\u00E9t\u00E9.example/v", "Imported from \u00C9t\u00E9"},
      {"https://straße.de/v", "Imported from Straße"},
      {"not a url", "Imported from URL"},
      {"mailto:someone@example.org", "Imported from URL"},
  };
  for (const Case& c : cases) {
    write_info(c.url, StepStatus::pending());
    auto rows = build_import_steps(video_, {}, transcribing());
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].label, c.label) << c.url.value_or("(none)");
    EXPECT_EQ(rows[0].status, Status(st::Done{}));
  }
  // With no info file there is no source URL to read, so the video counts as a local file.
  std::filesystem::remove(*video_info_path(video_.path));
  EXPECT_EQ(build_import_steps(video_, {}, transcribing())[0].label, "File imported");
}

// A running faces phase means the scenes are done, and a scenes phase leaves the faces pending,
// whether the analysis is live or resumed. Percentages are rounded: 0.425 becomes 43.
TEST_F(ImportStepsTest, AnalysisRows) {
  write_info(std::nullopt, StepStatus::pending());
  struct Case {
    const char* name;
    LiveAnalysis live;
    std::optional<PipelineProgress::Analysis> resumed;
    bool report;
    Status scenes, faces;
  } cases[] = {
      {"live scenes", {true, AnalysisPhase::Scenes, 0.425}, std::nullopt, false, st::Running{43}, st::Pending{}},
      {"live faces", {true, AnalysisPhase::Faces, 0.5}, std::nullopt, false, st::Done{}, st::Running{50}},
      {"resumed faces", {}, PipelineProgress::Analysis{{}, AnalysisPhase::Faces, 0.25}, true, st::Done{},
       st::Running{25}},
      {"resumed scenes", {}, PipelineProgress::Analysis{{}, AnalysisPhase::Scenes, 0.1}, false, st::Running{10},
       st::Pending{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipelineProgress p;
    if (c.resumed) {
      p.analysis = *c.resumed;
      // The table leaves the path empty. An entry whose path is not this video's would be ignored
      // and give no rows.
      p.analysis->video = video_.path;
    }
    video_.scene_count = c.report ? std::optional<std::uint32_t>(4) : std::nullopt;
    auto rows = statuses(p, c.live);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1], c.scenes);
    EXPECT_EQ(rows[2], c.faces);
    EXPECT_EQ(rows[3], Status(st::Pending{}));  // no transcript yet
  }
  testsupport::write_text(transcript_json_path(video_.path), "{}");
  EXPECT_EQ(statuses({}, {true, AnalysisPhase::Scenes, 0})[3], Status(st::Done{}));
  // A running transcription wins over the transcript file written above. 0.999 rounds to 100 yet
  // stays Running, since Done does not come from the fraction.
  EXPECT_EQ(statuses(transcribing(0.999))[3], Status(st::Running{100}));
}

// The event sets both clip rows, and title progress implies that creation is done. Running{} has
// no percentage and differs from Running{0}, which a total of zero gives. 1 of 4 gives 25 and 2 of
// 3 gives 67. A failure puts its message on the creating row and leaves naming pending.
TEST_F(ImportStepsTest, ClipRowsFromEvents) {
  write_info(std::nullopt, StepStatus::pending());
  struct Case {
    ClipGenEvent event;
    Status creating, naming;
  } cases[] = {
      {clip_gen::ClipsStarted{}, st::Running{}, st::Pending{}},
      {clip_gen::ClipsProgress{0, 0}, st::Running{0}, st::Pending{}},
      {clip_gen::ClipsProgress{1, 4}, st::Running{25}, st::Pending{}},
      {clip_gen::TitlesProgress{2, 3}, st::Done{}, st::Running{67}},
      {clip_gen::TitlesProgress{0, 0}, st::Done{}, st::Running{0}},
      {clip_gen::ClipsDone{5}, st::Done{}, st::Done{}},
      // A run whose topics matched no words says so rather than "Done".
      {clip_gen::ClipsDone{0}, st::Skipped{"0 clips"}, st::Skipped{"no clips to title"}},
      {clip_gen::ClipsDone{0, clip_gen::kNothingMatched}, st::Skipped{"0 clips: the server's answer matched nothing"},
       st::Skipped{"no clips to title"}},
      {clip_gen::Failed{"no topics found"}, st::Skipped{"no topics found"}, st::Pending{}},
  };
  for (const Case& c : cases) {
    PipelineProgress p;
    p.clipgen = PipelineProgress::Clips{video_.path, c.event};
    auto rows = statuses(p);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[4], c.creating) << c.event.index();
    EXPECT_EQ(rows[5], c.naming) << c.event.index();
  }
}

// With no clip event, creation is Done once clips are on disk, and naming depends on their titles
// and the recorded stage. Titles on all clips win over a pending stage. An untitled clip leaves
// naming Pending until the stage has ended, then skipped with "LLM error"; the recorded reason "x"
// is not shown.
TEST_F(ImportStepsTest, ClipRowsFromDisk) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::string>> titles;
    StepStatus clip_titles;
    Status creating, naming;
  } cases[] = {
      {"all titled, stage pending", {"A", "B"}, StepStatus::pending(), st::Done{}, st::Done{}},
      {"one untitled, stage pending", {"A", std::nullopt}, StepStatus::pending(), st::Done{}, st::Pending{}},
      {"one untitled, stage done", {"A", std::nullopt}, StepStatus::done(), st::Done{}, st::Skipped{"LLM error"}},
      {"no clips, stage done", {}, StepStatus::done(), st::Pending{}, st::Skipped{"LLM error"}},
      {"no clips, stage skipped", {}, StepStatus::skipped("x"), st::Pending{}, st::Skipped{"LLM error"}},
      {"no clips, stage pending", {}, StepStatus::pending(), st::Pending{}, st::Pending{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table rows share one home, so clips from the previous row would otherwise count in this
    // one.
    std::filesystem::remove_all(*video_clips_dir(kId));
    write_info(std::nullopt, c.clip_titles);
    for (std::size_t i = 0; i < c.titles.size(); ++i) add_clip("clip-" + std::to_string(i), c.titles[i]);
    auto rows = statuses(transcribing());
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[4], c.creating);
    EXPECT_EQ(rows[5], c.naming);
  }
}

// An import that ended on a failure keeps its rows with nothing running,
// the step it left pending saying why.
TEST_F(ImportStepsTest, AnEndedImportKeepsItsRowsAndSaysWhichStepFailed) {
  write_info(std::nullopt, StepStatus::pending());
  const std::string why = "the model server did not answer";
  const EndedSteps ended{.clips = why};
  // Empty live analysis and empty progress give no rows by themselves; the ended step is what
  // keeps them.
  auto rows = build_import_steps(video_, {}, {}, ended);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[4].status, Status(st::Skipped{why}));
  EXPECT_EQ(rows[5].status, Status(st::Pending{}));

  // Clips made, naming left pending: the naming row says why.
  VideoInfo info = *read_video_info(video_.path);
  info.import_status.clips = StepStatus::done();
  ASSERT_TRUE(write_video_info(video_.path, info).ok());
  add_clip("clip-0", std::nullopt);
  // The same ended value now lands on row 5: row 4 is done, so the reason moves to the next
  // unfinished step.
  rows = build_import_steps(video_, {}, {}, ended);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[4].status, Status(st::Done{}));
  EXPECT_EQ(rows[5].status, Status(st::Skipped{why}));
}

// An analysis resumed at launch that failed: the scenes row says why.
TEST_F(ImportStepsTest, AFailedAnalysisKeepsTheRowsAndSaysWhy) {
  write_info(std::nullopt, StepStatus::pending());
  const std::string why = "scene detection: unreadable file";
  const auto rows = build_import_steps(video_, {}, {}, EndedSteps{.analysis = why});
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[1].status, Status(st::Skipped{why}));
  EXPECT_EQ(rows[2].status, Status(st::Pending{}));
}

// A transcription that failed keeps the rows too: its own row says why, and
// the steps after it wait.
TEST_F(ImportStepsTest, AFailedTranscriptionKeepsTheRowsAndSaysWhy) {
  write_info(std::nullopt, StepStatus::pending());
  const std::string why = "the speech server did not answer";
  const auto rows = build_import_steps(video_, {}, {}, EndedSteps{.transcribing = why});
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[3].status, Status(st::Skipped{why}));
  EXPECT_EQ(rows[4].status, Status(st::Pending{}));
  EXPECT_EQ(rows[5].status, Status(st::Pending{}));
}

// A video without sound shows why its later rows did not run while its
// scenes are still being found.
TEST_F(ImportStepsTest, StagesSkippedWithTheTranscriptionSayWhy) {
  VideoInfo info;
  info.uuid = kId;
  // All three stages carry the same reason here. In ClipRowsFromDisk, where clip_titles alone is
  // marked as skipped, the naming row says "LLM error" instead.
  for (StepStatus* s : {&info.import_status.transcribing, &info.import_status.clips,
                        &info.import_status.clip_titles})
    *s = StepStatus::skipped("No sound");
  ASSERT_TRUE(write_video_info(video_.path, info).ok());
  const auto rows = statuses({}, {true, AnalysisPhase::Scenes, 0.5});
  ASSERT_EQ(rows.size(), 6u);
  for (std::size_t i : {3u, 4u, 5u}) EXPECT_EQ(rows[i], Status(st::Skipped{"No sound"})) << i;
}

// The markup is compared as exact text, so attribute order and spacing matter. A known percentage
// sets both the text and the bar width; Running{} has neither and gets an indeterminate bar.
// Pending and skipped rows keep an empty bar, and a skip reason is escaped, so tags in it show as
// text.
TEST(CardProgressRow, MarkupTable) {
  struct Case {
    Status status;
    const char* html;
  } cases[] = {
      {st::Pending{},
       "<div class=\"card-progress-row pending\"><span class=\"card-progress-label\">Scan</span>"
       "<span>Pending</span></div><div class=\"card-progress-bar\"></div>"},
      {st::Running{42},
       "<div class=\"card-progress-row\"><span class=\"card-progress-label\">Scan</span><span>42%</span>"
       "</div><div class=\"card-progress-bar\"><div class=\"card-progress-fill\" style=\"width: 42%\">"
       "</div></div>"},
      {st::Running{},
       "<div class=\"card-progress-row\"><span class=\"card-progress-label\">Scan</span></div>"
       "<div class=\"card-progress-bar\"><div class=\"card-progress-fill indeterminate\"></div></div>"},
      {st::Done{},
       "<div class=\"card-progress-row done\"><span class=\"card-progress-label\">Scan</span>"
       "<span>Done</span></div><div class=\"card-progress-bar\"><div class=\"card-progress-fill done\" "
       "style=\"width: 100%\"></div></div>"},
      {st::Skipped{"<b>LLM error</b>"},
       "<div class=\"card-progress-row skipped\"><span class=\"card-progress-label\">Scan</span>"
       "<span>Skipped — &lt;b&gt;LLM error&lt;/b&gt;</span></div><div class=\"card-progress-bar\"></div>"},
  };
  for (const Case& c : cases) {
    rx::headless::HeadlessHost host;
    host.mount(card_progress_row({"Scan", c.status}));
    EXPECT_EQ(host.html(), c.html);
  }
}

}  // namespace
}  // namespace tv
