// The subtitle editor in a real WebKitGTK page with the real stylesheet:
// native drag events between cue rows merge and split lines in the page and
// the file, the word editor takes the focus with the caret at its end, the
// tools pane ignores scripted scrolling for 600 ms around a commit, and the
// timeline script commits a dragged edge and seeks on a click.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "../player/player_fakes.h"
#include "app/workspaces.h"
#include "page_fixture.h"
#include "reactive/reactive.h"
#include "subtitle_fixture.h"
#include "support/testsupport.h"
#include "ui/editor/subtitles/step_subtitles.h"
#include "ui/editor/subtitles/subtitle_scripts.h"
#include "ui/editor/timeline/subtitle_timeline.h"
#include "ui/support/page_snapshot.h"
#include "ui/support/subtitle_editor_page.h"

namespace tv {
namespace {

using base::json::Json;
using subtitle_test::kClip;
using subtitle_test::kVideo;
using subtitle_test::Lines;
using subtitle_test::lines_of;
using subtitle_test::texts;

class SubtitlePageTest : public desktop::testing::PageTest {
 protected:
  void SetUp() override {
    workspace_ = create_default_workspace();
    PageTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    show_in_a_real_window();
    gtk_window_resize(GTK_WINDOW(window_), 1200, 800);
    model_.target = SubtitleEditTarget{kVideo, kClip, {}, {}};
    model_.spacer_height = 2000;
  }
  void TearDown() override {
    if (host_) host_->runtime().unmount_all();
    PageTest::TearDown();
  }
  void mount(const SubtitlesFile& f) {
    ASSERT_TRUE(write_subtitles_file(kVideo, kClip, std::nullopt, f).ok());
    host_->runtime().mount(testing::subtitle_editor_page(model_));
    ASSERT_TRUE(page_until("document.querySelectorAll('.cue-row').length > 0"));
  }
  bool page_until(const std::string& expression) {
    return wait_for([&] { return js(expression) == Json(true); }, testsupport::wait_bound_ms(10000));
  }
  Lines on_disk() { return texts(*read_subtitles_file(kVideo, kClip, std::nullopt)); }
  // A native drag's events, as the engine would fire them.
  void drag_event(const std::string& selector, const char* type) {
    js("(() => { const el = document.querySelector(" + Json(selector).dump() + ");"
       " const dt = new DataTransfer();"
       " el.dispatchEvent(new DragEvent(" + Json(type).dump() +
       ", {bubbles: true, cancelable: true, dataTransfer: dt})); return true; })()");
  }
  void mouse(const std::string& selector, const char* type, double dx = 0) {
    js("(() => { const el = document.querySelector(" + Json(selector).dump() + ");"
       " const r = el.getBoundingClientRect();"
       " el.dispatchEvent(new MouseEvent(" + Json(type).dump() +
       ", {bubbles: true, cancelable: true, clientX: r.left + 1 + " + std::to_string(dx) +
       ", clientY: r.top + 1})); return true; })()");
  }
  std::string chip(int line, int word) {
    return ".cue-row[data-line-idx=\"" + std::to_string(line) + "\"] .word-chip-wrap:nth-child(" +
           std::to_string(2 * word + 1) + ") .word-chip";
  }

  testsupport::TempHome home_;
  std::string workspace_;
  testing::SubtitleEditorPage model_;
  testing::RecordingWishes wishes_;
};

TEST_F(SubtitlePageTest, DraggingAWordMergesIntoTheLineBelowAndStartsANewLine) {
  mount(lines_of({{"a", "b", "c"}, {"d", "e"}}));
  // Word 1 of line 0 onto the body of line 1: its suffix moves in front.
  drag_event(chip(0, 1), "dragstart");
  ASSERT_TRUE(page_until("document.querySelector('.cue-list').className === 'cue-list dragging'"));
  EXPECT_EQ(js("document.querySelector('.cue-row[data-line-idx=\"0\"]').className"), Json("cue-row body-invalid"));
  drag_event(".cue-row[data-line-idx=\"1\"] .cue-words", "dragover");
  ASSERT_TRUE(page_until("document.querySelector('.cue-row[data-line-idx=\"1\"]').classList.contains('merge-target')"));
  drag_event(".cue-row[data-line-idx=\"1\"] .cue-words", "drop");
  ASSERT_TRUE(page_until("document.querySelectorAll('.cue-row[data-line-idx=\"0\"] .word-chip').length === 1"));
  EXPECT_EQ(js("Array.from(document.querySelectorAll('.cue-row[data-line-idx=\"1\"] .word-chip')).map(c => c.textContent).join(' ')"),
            Json("b c d e"));
  EXPECT_EQ(on_disk(), (Lines{{"a"}, {"b", "c", "d", "e"}}));

  // Word 2 of line 1 onto the bottom half of its own row: a new line after it.
  drag_event(chip(1, 2), "dragstart");
  ASSERT_TRUE(page_until("document.querySelector('.cue-list').className === 'cue-list dragging'"));
  drag_event(".cue-row[data-line-idx=\"1\"] .cue-drop-half.bottom", "dragenter");
  ASSERT_TRUE(page_until("document.querySelector('.cue-row[data-line-idx=\"1\"] .cue-drop-half.bottom').classList.contains('hover')"));
  drag_event(".cue-row[data-line-idx=\"1\"] .cue-drop-half.bottom", "drop");
  ASSERT_TRUE(page_until("document.querySelectorAll('.cue-row').length === 3"));
  EXPECT_EQ(on_disk(), (Lines{{"a"}, {"b", "c"}, {"d", "e"}}));
  EXPECT_TRUE(save_page_snapshot(host_->widget(), "subtitles-step-after-drops.png"));
}

TEST_F(SubtitlePageTest, TheEditorTakesTheFocusWithTheCaretAtItsEnd) {
  mount(lines_of({{"one", "words"}}));
  mouse(chip(0, 1), "mousedown");
  mouse(chip(0, 1), "mouseup");
  ASSERT_TRUE(page_until("document.activeElement && document.activeElement.id === 'subtitle-word-editor-0-1'"));
  EXPECT_EQ(js("[document.activeElement.selectionStart, document.activeElement.selectionEnd]"), (Json{5, 5}));
  EXPECT_EQ(model_.seek.peek(), 100);
  // The editor takes the chip's box: the row does not reflow.
  EXPECT_TRUE(save_page_snapshot(host_->widget(), "subtitles-step-editing.png"));
}

TEST_F(SubtitlePageTest, TheWordMenuHidesAWord) {
  mount(lines_of({{"one", "two"}, {"three", "four"}}));
  // After an edit committed with Enter, as a user would have made before.
  mouse(chip(1, 0), "mousedown");
  mouse(chip(1, 0), "mouseup");
  ASSERT_TRUE(page_until("!!document.getElementById('subtitle-word-editor-1-0')"));
  js("(() => { const i = document.getElementById('subtitle-word-editor-1-0'); i.value = 'drei';"
     " i.dispatchEvent(new Event('input', {bubbles: true}));"
     " i.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true})); return true; })()");
  ASSERT_TRUE(wait_for([&] { return on_disk()[1][0] == "drei"; }));
  js("document.querySelector('.cue-row .word-chip-wrap:nth-child(3) .word-chip-menu-btn').click(); true");
  ASSERT_TRUE(wait_for([&] { return read_subtitles_file(kVideo, kClip, std::nullopt)->lines[0].words[1].hidden; }));
  ASSERT_TRUE(page_until("document.querySelectorAll('.word-chip.hidden').length === 1"));
}

TEST_F(SubtitlePageTest, ThePaneIgnoresScriptedScrollingFor600Ms) {
  mount(lines_of({{"one"}}));
  js("window.__pane = document.querySelector('.editor-tools-pane'); __pane.scrollTop = 0; true");
  host_->runtime().run_script(scroll_lock_script());
  js("window.__seen = {};"
     "setTimeout(() => { __pane.scrollTop = 100; __seen.early = __pane.scrollTop; }, 300);"
     "setTimeout(() => { __pane.scrollTop = 120; __seen.late = __pane.scrollTop; }, 900); true");
  ASSERT_TRUE(page_until("'late' in window.__seen"));
  EXPECT_EQ(js("__seen.early"), Json(0));
  EXPECT_EQ(js("__seen.late"), Json(120));
  // Reads stayed live throughout and the native property is back.
  EXPECT_EQ(js("Object.getOwnPropertyDescriptor(__pane, 'scrollTop') === undefined"), Json(true));
}

TEST_F(SubtitlePageTest, TheTimelineCommitsADraggedEdgeAndSeeksOnAClick) {
  SubtitlesFile f;
  f.lines.push_back({{{0, 30, "first", false}, {1000, 1500, "b", false}}});
  mount(f);
  const std::string start_handle = ".tl-word[data-line-idx=\"0\"][data-word-idx=\"0\"] .tl-handle.start";
  const std::string end_handle = ".tl-word[data-line-idx=\"0\"][data-word-idx=\"1\"] .tl-handle.end";
  // The first word is 30 ms: its start would go below 0 without the clamp.
  mouse(start_handle, "mousedown");
  mouse(start_handle, "mousemove", 4);
  mouse(start_handle, "mouseup", 4);
  // Nothing moved (already at 0): nothing is sent, nothing written.
  mouse(end_handle, "mousedown");
  mouse(end_handle, "mousemove", 80);  // 80 px at 0.4 px/ms: 200 ms later
  mouse(end_handle, "mouseup", 80);
  ASSERT_TRUE(wait_for([&] {
    auto d = read_subtitles_file(kVideo, kClip, std::nullopt);
    return d && d->lines[0].words[1].end_ms == 1700;
  }));
  EXPECT_EQ(read_subtitles_file(kVideo, kClip, std::nullopt)->lines[0].words[0].start_ms, 0u);
  ASSERT_TRUE(page_until("document.querySelector('.tl-word[data-word-idx=\"1\"]').getAttribute('data-end-ms') === '1700'"));

  // A click on the block (not a handle) seeks to the clicked time.
  js("(() => { const s = document.querySelector('.tl-strip'); const r = s.getBoundingClientRect();"
     " document.querySelector('.tl-word[data-word-idx=\"1\"] .tl-word-text').dispatchEvent(new MouseEvent('click',"
     " {bubbles: true, clientX: r.left + 440, clientY: r.top + 40})); return true; })()");
  ASSERT_TRUE(wait_for([&] { return wishes_.count("seek 1100") == 1; }));
  EXPECT_TRUE(save_page_snapshot(host_->widget(), "subtitle-timeline.png"));
}

}  // namespace
}  // namespace tv
