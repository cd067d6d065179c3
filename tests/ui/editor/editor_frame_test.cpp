/*
 * Covers what the editor decides on opening and how its frame behaves afterwards. The plain tests
 * call the opening helpers for format, titles and transcript words with missing or malformed
 * input. The fixture tests mount the editor, click through the step rail and the header, and
 * compare the page with the shared cells and the files on disk. Writes can finish after the page
 * has settled, so the tests flush, wait or poll before they trust a file.
 */
#include <gtest/gtest.h>

#include "app/collections.h"
#include "app/preferences.h"
#include "base/fs.h"
#include "clips/titles/clip_titles.h"
#include "ui/editor/editor_fixture.h"
#include "ui/editor/editor_open.h"

namespace tv::testing {
namespace {

TEST(EditorOpening, FormatComesFromClipThenWorkspaceThenStored) {
  struct Case {
    std::optional<ExportFormat> clip_latest;
    std::optional<std::string> workspace_latest;
    ExportFormat stored;
    ExportFormat want_format;
    std::optional<ExportFormat> want_latest;
  };
  // The first usable source wins and is also recorded as the latest format. With neither a clip
  // nor a workspace choice, the stored format stays and the latest remains empty. Workspace names
  // are case-sensitive, which is why "vertical" is passed over.
  const Case cases[] = {
      {ExportFormat::Square, "Vertical", ExportFormat::Horizontal, ExportFormat::Square, ExportFormat::Square},
      {std::nullopt, "Vertical", ExportFormat::Horizontal, ExportFormat::Vertical, ExportFormat::Vertical},
      {std::nullopt, std::nullopt, ExportFormat::Square, ExportFormat::Square, std::nullopt},
      // A name the workspace file should never hold changes nothing.
      {std::nullopt, "vertical", ExportFormat::Square, ExportFormat::Square, std::nullopt},
  };
  for (const auto& c : cases) {
    ClipParameters p;
    p.format = c.stored;
    p.latest_format = c.clip_latest;
    const ClipParameters got = params_for_opening(p, c.workspace_latest);
    EXPECT_EQ(got.format, c.want_format);
    EXPECT_EQ(got.latest_format, c.want_latest);
  }
}

TEST(EditorOpening, TitlesFallBackWhenBlank) {
  Clip c;
  c.title = "  \t";
  EXPECT_EQ(editor_clip_title(c), "Untitled clip");
  c.title.reset();
  EXPECT_EQ(editor_clip_title(c), "Untitled clip");
  // Blankness only decides the fallback; a title with visible text keeps its outer spaces.
  c.title = " Keep ";
  EXPECT_EQ(editor_clip_title(c), " Keep ");
  EXPECT_EQ(editor_video_title("/nowhere/talk.mp4"), "talk.mp4");
  EXPECT_EQ(editor_video_title(""), "Untitled video");
}

TEST(EditorOpening, TranscriptWordsAreReadLeniently) {
  // Elements 1, 2 and 4 are dropped for lack of a string "w". That leaves a, b and c with indexes
  // 0, 3 and 5, their places in the original array.
  const auto words = parse_source_words(
      R"({"words":[{"w":"a","s":10,"e":20},{"w":5},{"s":1},{"w":"b","s":1.5,"e":"x"},"bare",{"w":"c","s":30}]})");
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0], (SourceWord{"a", 10, 20, 0}));
  // Non-integer times count as 0; the index counts skipped elements too.
  EXPECT_EQ(words[1], (SourceWord{"b", 0, 0, 3}));
  EXPECT_EQ(words[2], (SourceWord{"c", 30, 0, 5}));
  // Unparsable text and a wrong outer shape both give an empty list. The last input holds a number
  // too large for a double, and no word in any case.
  for (const char* bad : {"", "{", "[]", R"({"words":{}})", R"({"words":[1e999]})"})
    EXPECT_TRUE(parse_source_words(bad).empty()) << bad;
}

class EditorFrameTest : public EditorFixture {};

TEST_F(EditorFrameTest, RailSwitchesStepsAndTheColumnFollows) {
  open_editor();
  EXPECT_EQ(texts(".editor-nav-label"),
            (std::vector<std::string>{"Trim", "Subtitles", "Template", "Add elements", "Advanced settings",
                                      "Download & Share"}));
  EXPECT_EQ(text(".editor-nav-item.active"), "Trim");
  EXPECT_EQ(cells().playback_owner.peek(), 2);

  // The nodes are fetched once and items[5] is clicked after the first switch has settled, so the
  // rail's items have to outlive a change of step.
  auto items = host_.find_all(".editor-nav-item");
  host_.click(items[1]);
  host_.settle();
  EXPECT_EQ(text(".editor-nav-item.active"), "Subtitles");
  EXPECT_EQ(host_.find(".trim-bar"), nullptr);
  host_.click(items[5]);
  host_.settle();
  EXPECT_EQ(text(".editor-nav-item.active"), "Download & Share");
  EXPECT_NE(host_.find(".editor-tools-pane .editor-step"), nullptr);
}

TEST_F(EditorFrameTest, HeaderShowsTitlesAndTogglesFavourites) {
  open_editor();
  const auto titles = texts(".open-title-row .open-title-text");
  ASSERT_EQ(titles.size(), 2u) << host_.html();
  EXPECT_EQ(titles[0], "Talk");
  EXPECT_EQ(titles[1], "First clip");
  EXPECT_EQ(text(".open-title-sep"), "/");

  // Star 0 belongs to the video and star 1 to the clip. They are looked up again for each click.
  auto star = [&](std::size_t i) {
    host_.click(host_.find_all(".open-title-row .open-title-star")[i]);
    host_.settle();
  };
  star(1);
  EXPECT_TRUE(cells().favorites.peek().clips.contains(kClipUuid));
  EXPECT_FALSE(cells().favorites.peek().videos.contains(kVideoUuid));
  star(0);
  star(1);
  EXPECT_TRUE(cells().favorites.peek().videos.contains(kVideoUuid));
  EXPECT_FALSE(cells().favorites.peek().clips.contains(kClipUuid));
  // Forces the pending save out, so that loading from disk can be compared with the cell.
  favorites_saver().flush();
  EXPECT_EQ(load_favorites(), cells().favorites.peek());

  // The video title links back to the video's own pages.
  host_.click(host_.find_all(".open-title-row .open-title-text")[0]);
  host_.settle();
  EXPECT_FALSE(cells().open_clip.peek());
  ASSERT_TRUE(cells().open_video.peek());
  EXPECT_EQ(cells().open_video.peek()->path, video_);
}

TEST_F(EditorFrameTest, OpensOnTheWorkspacesLastFormatInMemoryOnly) {
  WorkspacePrefs prefs;
  prefs.latest_format = "Square";
  ASSERT_TRUE(write_workspace_prefs(prefs).ok());
  ClipParameters stored = default_clip_params();
  write_params(stored);
  // Taken before opening and compared as raw text, so an adopted workspace format that leaked into
  // the file would show.
  const std::string before = testsupport::read_text(clip_folder() / "params.json");
  open_editor();
  wait_for_record_writes(clip_folder());
  EXPECT_EQ(testsupport::read_text(clip_folder() / "params.json"), before);
}

TEST_F(EditorFrameTest, ClipTitleSaveLeavesATrimWrittenMeanwhile) {
  open_editor();
  // The trim bridge rewrites the clip's range after the editor read it.
  {
    // The lock covers just this write; the block releases it before the rename starts.
    std::lock_guard lock(CLIP_JSON_LOCK);
    Clip moved = clip_;
    moved.start_ms = 2000;
    moved.end_ms = 7000;
    testsupport::write_text(clip_folder() / "clip.json", serialize_clip(moved));
  }
  auto* clip_title = host_.find_all(".open-title-row .open-title-edit-btn")[1];
  host_.click(clip_title);
  host_.settle();
  auto* box = host_.get(".open-title-edit");
  host_.input(box, "Renamed");
  host_.key(box, "Enter");
  host_.settle();
  EXPECT_EQ(texts(".open-title-row .open-title-text")[1], "Renamed");
  Clip on_disk;
  // The header changes first and the file later. A failed read or parse counts as not yet done and
  // is tried again until the bound passes.
  ASSERT_TRUE(poll_until([&] {
    auto text = base::read_file(clip_folder() / "clip.json");
    if (!text.ok()) return false;
    auto c = parse_clip(*text);
    if (!c.ok() || c->title != std::optional<std::string>("Renamed")) return false;
    on_disk = *c;
    return true;
  }));
  // The editor still holds the range it opened with, 1000 to 9000. Finding 2000 to 7000 shows that
  // the save put the title into the current file contents instead of writing back its own copy of
  // the clip.
  EXPECT_EQ(on_disk.start_ms, 2000);
  EXPECT_EQ(on_disk.end_ms, 7000);
}

}  // namespace
}  // namespace tv::testing
