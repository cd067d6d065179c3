// The Imports view over a fixture workspace: what it lists, the banner, and
// its cancel and open actions, which stop a video's jobs before removing it.
#include "ui/library/imports_pane.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/process.h"
#include "library_fixture.h"
#include "media/import/stage_failures.h"
#include "media/jobs.h"
#include "ui/library/video_actions.h"

namespace tv {
namespace {

PendingImport pending(std::string path, std::string url, std::string title, double progress) {
  PendingImport p;
  p.progress = progress;
  p.path = std::move(path);
  p.source_url = std::move(url);
  p.title = std::move(title);
  return p;
}

using testing::FixtureVideo;
using testing::uuid_n;

class ImportsPaneTest : public testing::LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    saved_ = library_removals();
  }
  void TearDown() override {
    library_removals() = saved_;
    LibraryFixture::TearDown();
  }
  LibraryRemovals saved_;
};

TEST_F(ImportsPaneTest, EmptyTextAndTheBannerName) {
  add_video({uuid_n(1), "Finished talk"});
  mount(imports_pane);
  EXPECT_EQ(text(".import-tasks-pane .empty"), "No imports in progress.");
  EXPECT_EQ(host_.find(".import-done-banner"), nullptr);
  const struct {
    fs::path finished;
    const char* name;
  } cases[] = {
      {ws_ / "original-videos" / uuid_n(1) / (uuid_n(1) + ".mp4"), "Finished talk"},
      {"/gone/<b>old & new.mp4", "<b>old & new.mp4"},  // no longer in the library
  };
  for (const auto& k : cases) {
    cells().import_finished_banner.set(k.finished);
    host_.settle();
    EXPECT_EQ(text(".import-done-banner"), std::string("Import finished: ") + k.name + ". See video");
    EXPECT_EQ(host_.find(".import-done-banner strong b"), nullptr);
  }
}

TEST_F(ImportsPaneTest, ImportingVideosAndDownloadsAreListedInOrder) {
  FixtureVideo running{uuid_n(1), "Half done", false, 100, 12.0, {640, 0}};
  const fs::path half = add_video(running);
  add_video({uuid_n(2), "Done"});
  mount(imports_pane);
  cells().pending_imports.set({pending("/dl/a.mp4", "https://youtu.be/x", "Link one", 0.5)});
  host_.settle();
  EXPECT_EQ(texts(".import-task-title"), (std::vector<std::string>{"Link one", "Half done"}));
  EXPECT_EQ(text(".import-task-url"), "https://youtu.be/x");
  auto thumbs = host_.find_all(".import-task-thumb");
  ASSERT_EQ(thumbs.size(), 2u);
  EXPECT_EQ(*thumbs[1]->attr("style"), "aspect-ratio: 16 / 9;");  // a zero side
  EXPECT_EQ(host_.find_all(".import-task")[1]->children.size(), 3u);
  // The download's six rows; the import's once its pipeline reports.
  EXPECT_EQ(host_.find_all(".import-task .card-progress-row").size(), 6u);
  cells().transcription_progress.set(TranscriptionProgress{half, 0.25});
  host_.settle();
  EXPECT_EQ(host_.find_all(".import-task .card-progress-row").size(), 12u);
  EXPECT_EQ(*host_.find_all(".import-task-cancel")[0]->attr("title"), "Cancel download");
  EXPECT_EQ(*host_.find_all(".import-task-cancel")[1]->attr("title"),
            "Cancel import (deletes all associated files)");
}

// A video whose stage failed twice for its file says so in its row, and the
// row's button removes it; a single failure is still an import under way.
TEST_F(ImportsPaneTest, AnImportThatKeepsFailingShowsWhyAndCanBeRemoved) {
  FixtureVideo v{uuid_n(3), "Not a video"};
  v.finished = false;
  const fs::path video = add_video(v);
  note_stage_failure(video, ImportStage::Scenes, "scene detection: open: Invalid data");
  mount(imports_pane);
  EXPECT_EQ(host_.find(".import-task-error"), nullptr);
  EXPECT_EQ(*host_.get(".import-task-cancel")->attr("title"),
            "Cancel import (deletes all associated files)");
  note_stage_failure(video, ImportStage::Scenes, "scene detection: open: Invalid data");
  cells().library_revision.set(cells().library_revision.peek() + 1);
  host_.settle();
  EXPECT_EQ(text(".import-task-error"),
            "Scene detection failed 2 times, so it is not run again: scene detection: open: "
            "Invalid data");
  EXPECT_EQ(*host_.get(".import-task-cancel")->attr("title"),
            "Remove video (deletes all associated files)");
  host_.click(host_.get(".import-task-cancel"));
  host_.settle();
  EXPECT_FALSE(fs::exists(video.parent_path()));
  EXPECT_EQ(text(".import-tasks-pane .empty"), "No imports in progress.");
}

// The stuck row's "Remove video…" asks first; only the answer removes it.
TEST_F(ImportsPaneTest, RemoveVideoOnAStuckRowAsksBeforeRemoving) {
  FixtureVideo v{uuid_n(4), "Unreadable sound"};
  v.finished = false;
  const fs::path video = add_video(v);
  mount(imports_pane);
  EXPECT_EQ(host_.find(".import-task-remove"), nullptr);
  for (int i = 0; i < 2; ++i)
    note_stage_failure(video, ImportStage::Transcribing, "ffmpeg audio extract failed");
  cells().library_revision.set(cells().library_revision.peek() + 1);
  host_.settle();
  EXPECT_EQ(text(".import-task-error"),
            "Transcription failed 2 times, so it is not run again: ffmpeg audio extract failed");
  EXPECT_EQ(text(".import-task-remove"), "Remove video\u2026");
  host_.click(host_.get(".import-task-remove"));
  host_.settle();
  EXPECT_EQ(text(".confirm-title"), "Delete video?");
  host_.click(host_.get(".confirm-actions .danger"));
  host_.settle();
  EXPECT_FALSE(fs::exists(video.parent_path()));
  EXPECT_EQ(host_.find(".confirm-title"), nullptr);
  EXPECT_EQ(text(".import-tasks-pane .empty"), "No imports in progress.");
}

TEST_F(ImportsPaneTest, CancellingADownloadRemovesEverySamePathEntryAfterStoppingIt) {
  const fs::path folder = ws_ / "original-videos" / uuid_n(7);
  const fs::path video = folder / (uuid_n(7) + ".mp4");
  fs::create_directories(folder);
  auto ticket = JobRegistry::global().try_start(video, JobKind::Download);
  ASSERT_TRUE(ticket);
  // A download with a child that only the cancel flag ends, as yt-dlp's.
  std::thread download([ticket = std::move(*ticket)] {
    base::RunOptions opts;
    opts.argv = {"sleep", "600"};
    opts.cancel = ticket.cancel_flag().get();
    (void)base::run(opts);
  });
  bool stopped_first = false;
  library_removals().discard_import_folder = [&, real = saved_.discard_import_folder](const fs::path& p) {
    stopped_first = !JobRegistry::global().running(video, JobKind::Download);
    return real(p);
  };
  mount(imports_pane);
  cells().pending_imports.set({pending(video.string(), "u1", "one", 0),
                               pending("/other.mp4", "u2", "two", 0),
                               pending(video.string(), "u3", "three", 0)});
  host_.settle();
  host_.click(host_.find_all(".import-task-cancel")[0]);
  host_.settle();
  // Only so that a broken cancel fails here instead of hanging the join.
  JobRegistry::global().cancel_video(video);
  download.join();
  EXPECT_TRUE(stopped_first);
  EXPECT_FALSE(fs::exists(folder));
  ASSERT_EQ(cells().pending_imports.peek().size(), 1u);
  EXPECT_EQ(cells().pending_imports.peek()[0].title, "two");
  // A path outside the library is refused and only logged.
  host_.click(host_.get(".import-task-cancel"));
  host_.settle();
  EXPECT_TRUE(cells().pending_imports.peek().empty());
  EXPECT_TRUE(diag_.contains("[imports] cancel rm err for /other.mp4"));
}

// A cancelled job winds down in its own time (a download's children are
// killed and reaped; an analysis finishes its thumbnail, which makes the
// folder again): the cancel must not hold the window meanwhile, nor remove
// the folder while the job can still write into it.
TEST_F(ImportsPaneTest, CancelsReturnAtOnceAndRemoveTheFolderOnlyOnceTheJobEnded) {
  const struct {
    const char* name;
    bool listed_as_import;  // an unfinished video in the library, else a download row
    JobKind job;
    void (*cancel)(const RootCells&, const fs::path&);
  } cases[] = {
      {"download row", false, JobKind::Download,
       [](const RootCells& c, const fs::path& v) { cancel_download(c, v.string()); }},
      {"import card, downloading", true, JobKind::Download,
       [](const RootCells& c, const fs::path& v) { cancel_import(c, v); }},
      {"import card, analysing", true, JobKind::Analysis,
       [](const RootCells& c, const fs::path& v) { cancel_import(c, v); }},
  };
  int n = 10;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    FixtureVideo v{uuid_n(++n), "Arriving"};
    v.finished = false;
    const fs::path video = k.listed_as_import ? add_video(v) : ws_ / "original-videos" / v.uuid / (v.uuid + ".mp4");
    fs::create_directories(video.parent_path());
    auto ticket = JobRegistry::global().try_start(video, k.job);
    ASSERT_TRUE(ticket);
    mount(imports_pane);
    if (!k.listed_as_import) cells().pending_imports.set({pending(video.string(), "u", "Arriving", 0.5)});
    host_.settle();
    ASSERT_EQ(texts(".import-task-title"), std::vector<std::string>{"Arriving"});
    const std::uint64_t revision = cells().library_revision.peek();

    // The handler's work, without the click's settle, which would wait for
    // the removal: it raises the flag and returns with the job still running.
    // A second cancel meanwhile starts no second removal.
    k.cancel(cells(), video);
    k.cancel(cells(), video);
    host_.loop().run_ready();
    EXPECT_TRUE(ticket->cancelled());
    EXPECT_TRUE(JobRegistry::global().running(video, k.job));
    EXPECT_TRUE(fs::exists(video.parent_path()));
    EXPECT_EQ(text(".import-tasks-pane .empty"), "No imports in progress.");  // the card went at once

    ticket.reset();  // the job has wound down
    host_.settle();
    EXPECT_FALSE(fs::exists(video.parent_path()));
    EXPECT_GT(cells().library_revision.peek(), revision);
    EXPECT_TRUE(videos_being_removed().peek().empty());
    EXPECT_FALSE(diag_.contains(" err for ")) << k.name;
    host_.runtime().unmount_all();
  }
}

TEST_F(ImportsPaneTest, CancellingTheOpenImportStopsItsJobsAndStaysOnImports) {
  FixtureVideo v{uuid_n(1), "Importing"};
  v.finished = false;
  v.clips = 1;
  const fs::path video = add_video(v);
  testing::RunningJob transcription(video, JobKind::Transcription);
  std::vector<std::string> order;
  library_removals().delete_clips = [&, real = saved_.delete_clips](std::string_view uuid) {
    const bool ended = !JobRegistry::global().running(video, JobKind::Transcription);
    order.push_back(ended ? "clips after stop" : "clips before stop");
    return real(uuid);
  };
  mount(imports_pane);
  cells().open_video.set(OpenVideo{video, video_page_url(video)});
  cells().current_view.set(view::kTranscript);
  host_.settle();
  host_.click(host_.get(".import-task-cancel"));
  host_.settle();
  EXPECT_EQ(order, std::vector<std::string>{"clips after stop"});
  EXPECT_FALSE(cells().open_video.peek());
  EXPECT_EQ(cells().current_view.peek(), view::kImports);
  EXPECT_FALSE(fs::exists(video.parent_path()));
  EXPECT_FALSE(fs::exists(ws_ / "clips" / uuid_n(1)));
  EXPECT_EQ(text(".import-tasks-pane .empty"), "No imports in progress.");
}

TEST_F(ImportsPaneTest, CancellingAnotherImportLeavesTheOpenVideo) {
  FixtureVideo v{uuid_n(1), "Importing"};
  v.finished = false;
  add_video(v);
  const fs::path open = add_video({uuid_n(2), "Open one"});
  mount(imports_pane);
  cells().open_video.set(OpenVideo{open, video_page_url(open)});
  cells().current_view.set(view::kImports);
  host_.settle();
  host_.click(host_.get(".import-task-cancel"));
  host_.settle();
  EXPECT_EQ(cells().open_video.peek()->path, open);
  EXPECT_EQ(text(".import-tasks-pane .empty"), "No imports in progress.");
}

TEST_F(ImportsPaneTest, SeeVideoOpensTheTranscriptViewAndHidesTheBanner) {
  const fs::path video = add_video({uuid_n(1), "Fresh"});
  mount(imports_pane);
  cells().import_finished_banner.set(video);
  host_.settle();
  host_.click(host_.get(".import-done-link"));
  host_.settle();
  ASSERT_TRUE(cells().open_video.peek());
  EXPECT_EQ(cells().open_video.peek()->path, video);
  EXPECT_EQ(cells().open_video.peek()->url, video_page_url(video));
  EXPECT_EQ(cells().current_view.peek(), view::kTranscript);
  EXPECT_EQ(host_.find(".import-done-banner"), nullptr);
}

}  // namespace
}  // namespace tv
