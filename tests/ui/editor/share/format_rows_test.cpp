// The format rows of the Download & Share step: what they start with, what
// each status shows, and the render, cancel, download, retry and delete
// actions against a render registry that outlives the step.
#include <gtest/gtest.h>

#include "share_fixture.h"
#include "clips/render_marks.h"
#include "media/library/video_info.h"
#include "ui/editor/share/share_model.h"

namespace tv::share_test {
namespace {

using State = FormatRenderStatus::State;
constexpr auto kH = ExportFormat::Horizontal;
constexpr auto kV = ExportFormat::Vertical;
constexpr auto kS = ExportFormat::Square;

// The overlay stage fills the bar from 8 to 95 percent: 150 of 300 frames is 8 + 0.5 * 87 = 51.5.
// A total of 0 frames stays at 8 instead of dividing by zero, and 301 of 300 is held at 95, so the
// bar cannot pass the 96 of merging. A download has no frame count and sits at a fixed 50.
TEST(ShareModel, BarWidthsInTheRowsOwnFloats) {
  const struct {
    FormatRenderStatus status;
    const char* style;
  } cases[] = {
      {FormatRenderStatus::cutting(), "width: 4.0%"},
      {FormatRenderStatus::overlay(0, 0), "width: 8.0%"},
      {FormatRenderStatus::overlay(150, 300), "width: 51.5%"},
      {FormatRenderStatus::overlay(301, 300), "width: 95.0%"},
      {FormatRenderStatus::merging(), "width: 96.0%"},
      {FormatRenderStatus::finished("/x.mp4"), "width: 100.0%"},
      {FormatRenderStatus::downloading(), "width: 50.0%"},
  };
  for (const auto& c : cases) EXPECT_EQ(share::bar_style(*share::row_bar_percent(c.status)), c.style);
  // These statuses have no bar at all, which is different from a bar of zero width; the caller
  // must test the optional before using it.
  for (const auto& none : {FormatRenderStatus::idle(), FormatRenderStatus::cloud_only("/x"),
                           FormatRenderStatus::failed("no")})
    EXPECT_FALSE(share::row_bar_percent(none));
}

TEST_F(ShareTest, ClipWithoutExportsShowsThreeRenderRows) {
  mount();
  ASSERT_EQ(host_.find_all(".share-row").size(), 3u);
  // text_content joins the texts of nested elements with no space between them, so the title, the
  // size and the button label run together.
  const char* titles[] = {"16:9 horizontal1920\u00d71080 \u00b7 30 fps", "9:16 vertical1080\u00d71920 \u00b7 30 fps",
                          "1:1 square1080\u00d71080 \u00b7 30 fps"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(row_text(i), std::string(titles[i]) + "Render");
    EXPECT_EQ(bar_of(i), "");
  }
  EXPECT_EQ(host_.find(".share-history"), nullptr);
}

TEST_F(ShareTest, InitialStatusesFromTheNewestRecords) {
  // The false on the last record leaves its file absent from disk, which is what turns that row
  // into a past render not on this device.
  write_exports({record(kH, "h-old.mp4", "2025-03-01T10:00:00Z"), record(kH, "h-a.mp4", "2025-03-01T17:04:09Z"),
                 // Equal times: the later record in the file is the newest.
                 record(kH, "h-b.mp4", "2025-03-01T17:04:09Z"),
                 record(kV, "v-gone.mp4", "2025-03-02T00:00:00Z", false)});
  mount();
  // The stored seconds are dropped from the shown time. The revealed path below tells which of the
  // two records with equal times was chosen: h-b.mp4, the later one in the file.
  EXPECT_EQ(row_text(0), "16:9 horizontal1920\u00d71080 \u00b7 30 fpsRe-renderExported 2025-03-01 17:04"
                         "Show in file managerSave a copy\u2026Publish to XPublish via ZernioDelete export");
  EXPECT_EQ(bar_of(0), "width: 100.0%");
  host_.click(button_in_row(0, "Show in file manager"));
  ASSERT_EQ(platform_.revealed.size(), 1u);
  EXPECT_EQ(platform_.revealed[0], abs("h-b.mp4"));

  EXPECT_EQ(rx::headless::text_content(in_row(1, ".share-row-status")), "\u2601 Past render \u2014 not on this device");
  EXPECT_EQ(buttons_of(1), (std::vector<std::string>{"Download", "Re-render"}));
  EXPECT_EQ(in_row(1, ".share-row-exported"), nullptr);
  EXPECT_EQ(buttons_of(2), (std::vector<std::string>{"Render"}));
}

TEST_F(ShareTest, ADamagedExportsFileGivesIdleRowsAndNoPastRenders) {
  fs::create_directories(clip_folder());
  // The text lacks its closing brace and also has a number where a format name belongs. The step
  // must still mount, with rows as if nothing had been exported.
  testsupport::write_text(clip_folder() / "exports.json", "{\"version\": 1, \"exports\": [{\"format\": 7}]");
  mount();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(buttons_of(i), (std::vector<std::string>{"Render"}));
  EXPECT_EQ(host_.find(".share-history"), nullptr);
}

TEST_F(ShareTest, ProgressTouchesOnlyItsRowAndReadsExportsOncePerRender) {
  mount();
  const int reads_at_mount = registry_.reads;
  EXPECT_EQ(reads_at_mount, 1);
  host_.click(button_in_row(1, "Render"));
  ASSERT_EQ(registry_.started.size(), 1u);
  EXPECT_EQ(registry_.started[0].format, kV);
  EXPECT_EQ(rx::headless::text_content(in_row(1, ".share-row-status")), "Cutting clip\u2026");

  // The HTML of the two other rows is kept to compare after the report, and the operation counts
  // are cleared, so that what is counted below comes from this one progress report.
  const std::string others = rx::headless::outer_html(row(0)) + rx::headless::outer_html(row(2));
  const int before = registry_.reads;
  host_.dom().op_counts.clear();
  registry_.report(kV, FormatRenderStatus::overlay(150, 300));
  host_.settle();
  EXPECT_EQ(rx::headless::text_content(in_row(1, ".share-row-status")), "Rendering overlay\u2026 150/300 frames");
  EXPECT_EQ(bar_of(1), "width: 51.5%");
  EXPECT_EQ(rx::headless::outer_html(row(0)) + rx::headless::outer_html(row(2)), others);
  int ops = 0;
  for (auto& [kind, n] : host_.dom().op_counts) ops += n;
  // A limit on DOM operations catches a row that is rebuilt but ends up looking the same, which
  // comparing the text would miss.
  EXPECT_LE(ops, 2) << "the bar's width and the status text";
  // The count was taken after the click, so this one extra read belongs to the report alone.
  // Reading the exports once per row would make it three.
  EXPECT_EQ(registry_.reads, before + 1);
}

// A row has two independent parts: the status of the current render and the export it can offer.
// Starting a render changes the first part and leaves the second, so the buttons for the old file
// stay beside Cancel.
TEST_F(ShareTest, ReRenderKeepsOfferingThePreviousExportAndCancelRaisesTheFlag) {
  write_exports({record(kS, "s.mp4", "2025-01-01T00:00:00Z")});
  mount();
  host_.click(button_in_row(2, "Re-render"));
  EXPECT_EQ(buttons_of(2), (std::vector<std::string>{"Cancel", "Show in file manager", "Save a copy\u2026", "Publish to X",
                                                     "Publish via Zernio", "Delete export"}));
  EXPECT_EQ(rx::headless::text_content(in_row(2, ".share-row-exported")), "Exported 2025-01-01 00:00");
  // Cancel just asks the registry to stop. The row goes back to Render when the registry reports
  // idle, which the test does by hand below. The label is then Render, not Re-render, though an
  // export is still offered.
  host_.click(button_in_row(2, "Cancel"));
  EXPECT_EQ(registry_.cancelled, std::vector<ExportFormat>{kS});
  // Cancelled: Idle again, still offering the export it had.
  registry_.report(kS, FormatRenderStatus::idle());
  host_.settle();
  EXPECT_EQ(buttons_of(2), (std::vector<std::string>{"Render", "Show in file manager", "Save a copy\u2026", "Publish to X",
                                                     "Publish via Zernio", "Delete export"}));
}

// Cancel in a downloading row reaches no render, so nothing is recorded as cancelled and the
// status stands. After the download fails, Retry starts a render: the download count stays at 1
// while started goes from 0 to 1.
TEST_F(ShareTest, CancelDoesNotStopADownloadAndRetryAfterAFailedOneRenders) {
  write_exports({record(kV, "v.mp4", "2025-01-01T00:00:00Z", false)});
  mount();
  host_.click(button_in_row(1, "Download"));
  ASSERT_EQ(registry_.downloads.size(), 1u);
  EXPECT_EQ(registry_.downloads[0], abs("v.mp4"));
  EXPECT_EQ(rx::headless::text_content(in_row(1, ".share-row-status")), "Downloading past render\u2026");
  EXPECT_EQ(bar_of(1), "width: 50.0%");
  host_.click(button_in_row(1, "Cancel"));
  EXPECT_TRUE(registry_.cancelled.empty());
  EXPECT_EQ(rx::headless::text_content(in_row(1, ".share-row-status")), "Downloading past render\u2026");

  // The listener is called from another thread, as a download's worker would do. Joining first
  // makes sure the report has been handed over before settle() lets the step take it in.
  std::thread([&] { registry_.download_listener(FormatRenderStatus::failed("Couldn't download from cloud: gone")); })
      .join();
  host_.settle();
  EXPECT_EQ(rx::headless::text_content(in_row(1, ".share-row-status")), "\u2717 Couldn't download from cloud: gone");
  host_.click(button_in_row(1, "Retry"));
  EXPECT_EQ(registry_.downloads.size(), 1u);
  ASSERT_EQ(registry_.started.size(), 1u);
  EXPECT_EQ(registry_.started[0].format, kV);
}

TEST_F(ShareTest, ADownloadThatArrivesShowsTheExport) {
  write_exports({record(kV, "v.mp4", "2025-01-01T00:00:00Z", false)});
  mount();
  host_.click(button_in_row(1, "Download"));
  // The file is put in place before the finished report, in the order a real download has, so the
  // row can offer it when the report comes.
  testsupport::write_text(clip_folder() / "v.mp4", "mp4");
  std::thread([&] { registry_.download_listener(FormatRenderStatus::finished(abs("v.mp4"))); }).join();
  host_.settle();
  EXPECT_EQ(rx::headless::text_content(in_row(1, ".share-row-exported")), "Exported 2025-01-01 00:00");
}

// After a delete the row is worked out again from what remains. Horizontal falls back to h1, which
// is on disk. Vertical falls back to v1, which is not, so it offers Download. Square has nothing
// left and offers a first render. Five records less three deleted leaves two.
TEST_F(ShareTest, DeleteExportFallsBackToTheRecordsLeft) {
  write_exports({record(kH, "h1.mp4", "2025-01-01T00:00:00Z"), record(kH, "h2.mp4", "2025-01-02T00:00:00Z"),
                 record(kV, "v1.mp4", "2025-01-01T00:00:00Z", false), record(kV, "v2.mp4", "2025-01-02T00:00:00Z"),
                 record(kS, "s.mp4", "2025-01-01T00:00:00Z")});
  mount();
  host_.click(button_in_row(0, "Delete export"));
  EXPECT_FALSE(fs::exists(abs("h2.mp4")));
  EXPECT_EQ(rx::headless::text_content(in_row(0, ".share-row-exported")), "Exported 2025-01-01 00:00");
  host_.click(button_in_row(1, "Delete export"));
  EXPECT_EQ(buttons_of(1), (std::vector<std::string>{"Download", "Re-render"}));
  host_.click(button_in_row(2, "Delete export"));
  EXPECT_EQ(buttons_of(2), (std::vector<std::string>{"Render"}));
  EXPECT_EQ(read_exports_file(subtitle_test::kVideo, subtitle_test::kClip)->exports.size(), 2u);
}

// Deleting the old export must not reset the status of the running render. The row loses its file
// buttons and keeps Cancel, so the render can still be stopped.
TEST_F(ShareTest, DeletingWhileTheFormatRendersKeepsItBusy) {
  write_exports({record(kS, "s.mp4", "2025-01-01T00:00:00Z")});
  mount();
  host_.click(button_in_row(2, "Re-render"));
  host_.click(button_in_row(2, "Delete export"));
  EXPECT_EQ(buttons_of(2), std::vector<std::string>{"Cancel"});
  EXPECT_EQ(rx::headless::text_content(in_row(2, ".share-row-status")), "Cutting clip\u2026");
}

TEST_F(ShareTest, LeavingMidRenderAndComingBackFollowsTheSameRender) {
  mount();
  host_.click(button_in_row(0, "Render"));
  registry_.report(kH, FormatRenderStatus::overlay(10, 90));
  host_.settle();
  unmount();
  // Unmounting takes the step's listener away but does not cancel the render, which goes on in the
  // registry.
  EXPECT_EQ(registry_.listening(kH), 0u) << "the step stops listening when it goes";
  ASSERT_EQ(registry_.detached.size(), 1u);

  // This report arrives while no step is mounted. The new step must therefore ask the registry for
  // the current status: it shows 40 of 90, not the 10 of 90 seen before leaving.
  registry_.report(kH, FormatRenderStatus::overlay(40, 90));
  mount();
  EXPECT_EQ(rx::headless::text_content(in_row(0, ".share-row-status")), "Rendering overlay\u2026 40/90 frames");
  EXPECT_EQ(buttons_of(0), std::vector<std::string>{"Cancel"});

  // The registry records the export before it reports Done.
  write_exports({record(kH, "h.mp4", "2025-05-05T05:05:05Z")});
  registry_.report(kH, FormatRenderStatus::finished(abs("h.mp4")));
  host_.settle();
  EXPECT_EQ(rx::headless::text_content(in_row(0, ".share-row-exported")), "Exported 2025-05-05 05:05");
  EXPECT_EQ(host_.find(".share-history"), nullptr) << "one record, no past render";
  // Coming back joined the render already under way; a second start would make this 2.
  EXPECT_EQ(registry_.started.size(), 1u);
}

TEST_F(ShareTest, ARefusedRenderFollowsTheRunningOne) {
  mount();
  // Sets up a render this step did not start, and a registry that turns down a new one. The row
  // must then take over the running status and also listen to it, which the merging report below
  // proves.
  registry_.running[kV] = FormatRenderStatus::overlay(5, 50);
  registry_.refuse = true;
  host_.click(button_in_row(1, "Render"));
  EXPECT_EQ(rx::headless::text_content(in_row(1, ".share-row-status")), "Rendering overlay\u2026 5/50 frames");
  EXPECT_EQ(buttons_of(1), std::vector<std::string>{"Cancel"});
  registry_.report(kV, FormatRenderStatus::merging());
  host_.settle();
  EXPECT_EQ(rx::headless::text_content(in_row(1, ".share-row-status")), "Merging\u2026");
}

// The flag is read when Render is clicked and stored with that render, so ticking the box
// afterwards leaves the earlier one as it was.
TEST_F(ShareTest, DebugTimingTravelsWithRendersStartedAfterIt) {
  mount();
  host_.click(button_in_row(0, "Render"));
  host_.click(host_.get(".debug-timing-row input"));
  host_.click(button_in_row(2, "Render"));
  ASSERT_EQ(registry_.started.size(), 2u);
  EXPECT_FALSE(registry_.started[0].debug_timing);
  EXPECT_TRUE(registry_.started[1].debug_timing);
}

// A render burns in what the editor shows when Render is clicked: the
// translation on screen (with an edit not yet on disk), else the original,
// whose language the video's record names.
TEST_F(ShareTest, RendersTakeTheSubtitlesAndLanguageOnScreen) {
  // The Spanish lines differ between disk and memory: the file says hola, the signal will hold
  // buenas. A render that read the file instead of the screen would fail the comparison below.
  SubtitlesFile on_disk;
  on_disk.lines = {{{SubtitleWord{0, 500, "hello", false}}}};
  put(on_disk);
  SubtitlesFile spanish;
  spanish.lines = {{{SubtitleWord{0, 500, "hola", false}}}};
  put(spanish, "es");
  spanish.lines[0].words[0].text = "buenas";  // edited, its save still queued
  VideoInfo info;
  info.uuid = subtitle_test::kVideo;
  info.language = "en";
  ASSERT_TRUE(write_video_info(video_path(), info).ok());
  // No active language is set at this point, so the first render counts as the original and takes
  // en from the video's record. The second has es set and uses that.
  target_.subtitles.set(on_disk);
  mount();
  host_.click(button_in_row(0, "Render"));
  target_.subtitles.set(spanish);
  target_.active_language.set("es");
  host_.settle();
  host_.click(button_in_row(1, "Render"));
  ASSERT_EQ(registry_.started.size(), 2u);
  EXPECT_EQ(registry_.started[0].subtitles, on_disk);
  EXPECT_EQ(registry_.started[0].language, "en");
  EXPECT_EQ(registry_.started[1].subtitles, spanish);
  EXPECT_EQ(registry_.started[1].language, "es");
}

// No video info is written here, so there is no language to take, and the render carries nullopt
// instead of a guess or an empty string.
TEST_F(ShareTest, AnOriginalOfUnknownLanguageRecordsNone) {
  mount();
  host_.click(button_in_row(2, "Render"));
  ASSERT_EQ(registry_.started.size(), 1u);
  EXPECT_EQ(registry_.started[0].language, std::nullopt);
}

TEST_F(ShareTest, TheRowSaysItsExportsLanguage) {
  ExportRecord spanish = record(kV, "v.mp4", "2025-03-01T17:04:09Z");
  spanish.language = "es";
  // An empty time leaves out the word Exported and the dot as well, so the row shows the bare xx.
  // The horizontal record has no language and gets no suffix.
  ExportRecord undated = record(kS, "s.mp4", "");
  undated.language = "xx";  // a code without a name stands as it is
  write_exports({record(kH, "h.mp4", "2025-03-01T17:04:09Z"), spanish, undated});
  mount();
  EXPECT_EQ(rx::headless::text_content(in_row(0, ".share-row-exported")), "Exported 2025-03-01 17:04");
  EXPECT_EQ(rx::headless::text_content(in_row(1, ".share-row-exported")),
            "Exported 2025-03-01 17:04 \u00b7 Spanish");
  EXPECT_EQ(rx::headless::text_content(in_row(2, ".share-row-exported")), "xx");
}

}  // namespace
}  // namespace tv::share_test

namespace tv::share_test {
namespace {

// Stored times are UTC. Paris is one hour ahead in March and two in July, so 23:30 moves to 01:30
// on the next day. Text that is not a time comes back unchanged. The guard holds the zone for this
// test so the result does not depend on the machine.
TEST(ShareModel, ExportTimesInTheLocalZone) {
  testsupport::ZoneGuard paris("Europe/Paris");
  EXPECT_EQ(share::export_time_text("2025-03-01T17:04:09Z"), "2025-03-01 18:04");
  EXPECT_EQ(share::export_time_text("2025-07-01T23:30:00Z"), "2025-07-02 01:30");  // summer time
  EXPECT_EQ(share::export_time_text("yesterday"), "yesterday");
  EXPECT_EQ(share::export_time_text(""), "");
}

// The dialog offers the clip's name and format; the copy runs off the loop;
// a cancel writes nothing and a failed copy says why.
TEST_F(ShareTest, SaveACopyWritesTheExportWhereTheUserChose) {
  // Two square records are needed so that the older one appears as a past render with its own save
  // button. The files get different contents so that the copy shows which one was read.
  write_exports({record(ExportFormat::Vertical, "v.mp4", "2025-01-01T00:00:00Z"),
                 record(ExportFormat::Square, "s-old.mp4", "2024-01-01T00:00:00Z"),
                 record(ExportFormat::Square, "s.mp4", "2025-01-01T00:00:00Z")});
  testsupport::write_text(abs("v.mp4"), "the vertical render");
  testsupport::write_text(abs("s-old.mp4"), "an older square");
  testsupport::TempDir out;
  // The dialog hands these out in order, one per save: a path, an empty answer standing for
  // cancel, another path, and a path in a folder that does not exist, which makes the copy fail.
  platform_.dialog_answers = {{out.path() / "mine.mp4"}, {}, {out.path() / "old.mp4"},
                              {out.path() / "missing" / "x.mp4"}};
  mount();
  // The copy finishes on another thread, so the click is followed by polling until either the
  // success or the error line appears. Waiting for success alone would turn a failed copy into a
  // timeout.
  auto save_and_wait = [&](rx::headless::DomNode* button) {
    host_.click(button);
    ASSERT_TRUE(poll_until([&] {
      host_.settle();
      return host_.find(".share-save-done") != nullptr || host_.find(".share-save-error") != nullptr;
    }));
  };
  save_and_wait(button_in_row(1, "Save a copy\u2026"));
  ASSERT_EQ(platform_.dialogs.size(), 1u);
  EXPECT_TRUE(platform_.dialogs[0].save);
  EXPECT_EQ(platform_.dialogs[0].suggested_name, "Clip 9x16.mp4");
  EXPECT_EQ(testsupport::read_text(out.path() / "mine.mp4"), "the vertical render");
  // The copy made, the step says where it went.
  EXPECT_EQ(rx::headless::text_content(host_.get(".share-save-done")),
            "Saved a copy to " + (out.path() / "mine.mp4").string());

  // Uses a plain click instead of save_and_wait. The folder still holds one entry, mine.mp4, so
  // the cancelled dialog wrote nothing.
  host_.click(button_in_row(1, "Save a copy\u2026"));  // cancelled
  host_.settle();
  EXPECT_EQ(testsupport::snapshot_tree(out.path()).size(), 1u);

  // The button is looked up inside the history row because the format rows carry the same label.
  // The suggested name must follow the past render's own format, 1x1.
  for (auto* b : rx::headless::query_all(host_.get(".share-history-row"), "button"))
    if (rx::headless::text_content(b) == "Save a copy\u2026") save_and_wait(b);
  EXPECT_EQ(platform_.dialogs.back().suggested_name, "Clip 1x1.mp4");
  EXPECT_EQ(testsupport::read_text(out.path() / "old.mp4"), "an older square");
  EXPECT_EQ(host_.find(".share-save-error"), nullptr);
  EXPECT_EQ(rx::headless::text_content(host_.get(".share-save-done")),
            "Saved a copy to " + (out.path() / "old.mp4").string());

  save_and_wait(button_in_row(1, "Save a copy\u2026"));
  // rfind with position 0 tests for a prefix; the text after it is the reason for the failure,
  // which can differ between systems.
  EXPECT_EQ(rx::headless::text_content(host_.get(".share-save-error")).rfind("Couldn't save the copy: ", 0), 0u);
  EXPECT_EQ(host_.find(".share-save-done"), nullptr);  // the failure replaces the last word
}

}  // namespace
}  // namespace tv::share_test

namespace tv::share_test {
namespace {

// A render the last run of the program was in the middle of: its row says
// so, whether or not an older export of the format is still offered.
TEST_F(ShareTest, ARenderCutOffByTheLastQuitShowsInterrupted) {
  write_exports({record(ExportFormat::Horizontal, "h.mp4", "2025-01-01T00:00:00Z")});
  // The marks are written before mounting and the registry has no render running, which is how the
  // step sees a render that was cut off. Horizontal has both a mark and an export, square has a
  // mark alone, and vertical has neither and so shows no status.
  mark_render_running(subtitle_test::kVideo, subtitle_test::kClip, ExportFormat::Horizontal);
  mark_render_running(subtitle_test::kVideo, subtitle_test::kClip, ExportFormat::Square);
  mount();
  EXPECT_EQ(rx::headless::text_content(in_row(0, ".share-row-status")), "Interrupted \u2014 Render again");
  // The interrupted status decides the first button: Render, although an export exists and would
  // otherwise make it Re-render.
  EXPECT_EQ(buttons_of(0).front(), "Render");
  EXPECT_NE(in_row(0, ".share-row-exported"), nullptr);
  EXPECT_EQ(in_row(1, ".share-row-status"), nullptr);
  EXPECT_EQ(rx::headless::text_content(in_row(2, ".share-row-status")), "Interrupted \u2014 Render again");
  EXPECT_EQ(buttons_of(2), (std::vector<std::string>{"Render"}));
}

}  // namespace
}  // namespace tv::share_test
