// The Subtitles step on the headless page: the language it opens on, the cue
// list and its hint, word editing through the chips, the drag-and-drop
// targets, the re-wrap slider, and that every edit lands in the file of the
// language being edited.
#include "ui/editor/subtitles/step_subtitles.h"

#include <functional>

#include <gtest/gtest.h>

#include "subtitle_fixture.h"
#include "ui/editor/subtitles/subtitle_scripts.h"

namespace tv {
namespace {

using subtitle_test::EditorTest;
using subtitle_test::lines_of;
using subtitle_test::Lines;
using subtitle_test::texts;
using rx::headless::DomNode;

class StepSubtitlesTest : public EditorTest {
 protected:
  void mount() {
    clip_.uuid = subtitle_test::kClip;
    clip_.video_uuid = subtitle_test::kVideo;
    clip_.start_ms = 0;
    clip_.end_ms = 1000000;
    host_.mount(rx::component(
        StepSubtitles,
        StepSubtitlesProps{clip_, {}, params_, target_, debug_, source_ms_, seek_, nullptr},
        "StepSubtitles"));
  }
  std::vector<DomNode*> rows() { return host_.find_all(".cue-row"); }
  DomNode* chip(std::size_t line, std::size_t word) {
    auto* row = host_.get(".cue-row[data-line-idx=" + std::to_string(line) + "]");
    std::vector<DomNode*> chips;
    collect(row, "word-chip", chips);
    EXPECT_LT(word, chips.size());
    return word < chips.size() ? chips[word] : nullptr;
  }
  static void collect(DomNode* n, std::string_view cls, std::vector<DomNode*>& out) {
    if (!n) return;
    if (n->has_class(cls)) out.push_back(n);
    for (auto* c : n->children) collect(c, cls, out);
  }
  DomNode* in_row(std::size_t line, std::string_view cls) {
    std::vector<DomNode*> found;
    collect(host_.get(".cue-row[data-line-idx=" + std::to_string(line) + "]"), cls, found);
    EXPECT_FALSE(found.empty()) << cls;
    return found.empty() ? nullptr : found[0];
  }
  // The usage hint with the word counts.
  std::string hint() {
    for (auto* p : host_.find_all("p"))
      if (p->has_class("muted")) return rx::headless::text_content(p);
    return "";
  }
  void open_editor(std::size_t line, std::size_t word) {
    host_.dispatch(chip(line, word), "mousedown");
    host_.dispatch(chip(line, word), "mouseup");
  }

  Clip clip_;
  rx::Signal<ClipParameters> params_;
  rx::Signal<bool> debug_{false};
  rx::Signal<std::int64_t> source_ms_{0};
  rx::Signal<std::optional<std::int64_t>> seek_;
};

TEST_F(StepSubtitlesTest, OpensOnTheOriginalAndSwitchesLanguageFiles) {
  put(lines_of({{"hello", "world."}, {"bye"}}));
  put(lines_of({{"hola"}}), "es");
  target_.active_language.set(std::string("es"));  // left over from an earlier mount
  target_.subtitles.set(lines_of({{"stale"}}));
  mount();
  EXPECT_EQ(target_.active_language.peek(), std::nullopt);
  EXPECT_EQ(texts(target_.subtitles.peek()), (Lines{{"hello", "world."}, {"bye"}}));
  EXPECT_EQ(rows().size(), 2u);
  EXPECT_NE(hint().find("3 / 3 shown."), std::string::npos);

  target_.active_language.set(std::string("es"));
  host_.settle();
  EXPECT_EQ(texts(target_.subtitles.peek()), (Lines{{"hola"}}));
  // A language without a readable file shows nothing at all.
  target_.active_language.set(std::string("fr"));
  host_.settle();
  EXPECT_TRUE(target_.subtitles.peek().lines.empty());
  EXPECT_TRUE(rows().empty());
  EXPECT_NE(hint().find("0 / 0 shown."), std::string::npos);
}

// The folder is listed once per language, not on every render: a file that
// appears meanwhile is offered from the next switch on.
TEST_F(StepSubtitlesTest, TheLanguagePickerListsTheFolderAgainOnASwitch) {
  put(lines_of({{"hello"}}));
  put(lines_of({{"hola"}}), "es");
  mount();
  const auto picker = [&] {
    host_.click(host_.find_all(".dd-trigger")[0]);
    std::vector<std::string> out;
    for (auto* item : host_.find_all(".dd-menu button")) out.push_back(rx::headless::text_content(item));
    host_.click(host_.get(".dd-backdrop"));
    return out.size();
  };
  EXPECT_EQ(picker(), 2u);
  put(lines_of({{"bonjour"}}), "fr");
  target_.active_language.set(std::string("es"));
  host_.settle();
  EXPECT_EQ(picker(), 3u);
  EXPECT_EQ(texts(target_.subtitles.peek()), (Lines{{"hola"}}));
}

TEST_F(StepSubtitlesTest, AClickedWordOpensTheEditorAndEnterCommitsOnce) {
  put(lines_of({{"one", "two"}}));
  mount();
  open_editor(0, 1);
  EXPECT_EQ(seek_.peek(), 100);
  auto* input = host_.get("#subtitle-word-editor-0-1");
  EXPECT_EQ(input->value, "two");
  EXPECT_NE(std::find(host_.scripts().begin(), host_.scripts().end(),
                      word_focus_script("subtitle-word-editor-0-1")),
            host_.scripts().end());

  host_.input(input, "  deux </script> ");
  host_.key(input, "Enter");
  EXPECT_EQ(host_.find("#subtitle-word-editor-0-1"), nullptr);
  EXPECT_EQ(texts(*on_disk()), (Lines{{"one", "deux", "</script>"}}));
  EXPECT_NE(std::find(host_.scripts().begin(), host_.scripts().end(), scroll_lock_script()),
            host_.scripts().end());
  // Markup in a word shows as text.
  EXPECT_EQ(rx::headless::text_content(chip(0, 2)), "</script>");

  // The blur that follows the closed editor writes nothing more: a file
  // changed meanwhile on disk stays as it is.
  put(lines_of({{"elsewhere"}}));
  const auto before = host_.scripts().size();
  open_editor(0, 0);
  host_.key(host_.get("#subtitle-word-editor-0-0"), "Escape");
  EXPECT_GT(host_.scripts().size(), before);
  EXPECT_EQ(host_.find("#subtitle-word-editor-0-0"), nullptr);
  EXPECT_EQ(texts(*on_disk()), (Lines{{"elsewhere"}}));
  EXPECT_EQ(texts(target_.subtitles.peek()), (Lines{{"one", "deux", "</script>"}}));
}

// Each keystroke and each commit is one render pass; what it redraws decides
// how long the window is busy with 300 words on screen.
TEST_F(StepSubtitlesTest, TypingRedrawsTheEditorAloneAndACommitLeavesTheLanguageBar) {
  put(lines_of({{"one", "two"}, {"three"}}));
  mount();
  open_editor(0, 1);
  auto* input = host_.get("#subtitle-word-editor-0-1");
  const struct {
    const char* action;
    std::function<void()> run;
    std::size_t renders;  // the editor; or the step (its counts), its list's window and the row
  } cases[] = {
      {"a keystroke", [&] { host_.input(input, "twoo"); }, 1},
      {"another", [&] { host_.input(input, "twooo"); }, 1},
      {"Enter", [&] { host_.key(input, "Enter"); }, 3},
  };
  for (const auto& c : cases) {
    const std::size_t before = host_.runtime().renders();
    c.run();
    EXPECT_EQ(host_.runtime().renders() - before, c.renders) << c.action;
  }
  EXPECT_EQ(host_.find(".word-edit-sizer"), nullptr);
  EXPECT_EQ(texts(*on_disk()), (Lines{{"one", "twooo"}, {"three"}}));
}

TEST_F(StepSubtitlesTest, PlusInsertsAnEmptyWordThatGoesWhenLeftEmpty) {
  put(lines_of({{"a", "b", "c"}}));
  mount();
  EXPECT_EQ(host_.find_all(".word-insert-btn").size(), 2u);  // none before the first or after the last
  host_.click(host_.find_all(".word-insert-btn")[0]);
  auto* input = host_.get("#subtitle-word-editor-0-1");
  EXPECT_EQ(input->value, "");
  EXPECT_EQ(on_disk()->lines[0].words.size(), 4u);
  host_.dispatch(input, "blur");
  EXPECT_EQ(texts(*on_disk()), (Lines{{"a", "b", "c"}}));
}

TEST_F(StepSubtitlesTest, MenusAndTheLineToggleSaveAtOnce) {
  put(lines_of({{"a", "b"}, {"c"}}));
  mount();
  EXPECT_EQ(*in_row(0, "cue-line-toggle")->attr("title"), "Hide line");
  host_.click(in_row(0, "cue-line-toggle"));
  EXPECT_TRUE(on_disk()->lines[0].words[0].hidden && on_disk()->lines[0].words[1].hidden);
  EXPECT_EQ(*in_row(0, "cue-line-toggle")->attr("title"), "Show line");
  EXPECT_TRUE(chip(0, 0)->has_class("hidden"));
  EXPECT_NE(hint().find("1 / 3 shown."), std::string::npos);
  host_.click(in_row(1, "danger"));
  EXPECT_EQ(texts(*on_disk()), (Lines{{"a", "b"}}));
}

TEST_F(StepSubtitlesTest, DraggingMarksTheValidTargetsAndADropMovesWords) {
  put(lines_of({{"l0"}, {"l1"}, {"l2"}, {"l3"}, {"l4"}, {"a", "b", "c", "d"}, {"l6"}, {"l7"}}));
  source_ms_.set(-1);  // no row is being played
  mount();
  for (auto* r : rows()) EXPECT_EQ(*r->attr("class"), "cue-row");
  host_.dispatch(chip(5, 2), "mousedown");
  host_.dispatch(chip(5, 2), "dragstart");
  EXPECT_EQ(*host_.get(".subtitles-step")->children.back()->attr("class"), "cue-list dragging");
  const struct {
    std::size_t row;
    bool body, top, bottom;
  } want[] = {{3, false, false, false}, {4, true, false, true}, {5, false, true, true},
              {6, true, true, false},   {7, false, false, false}};
  for (const auto& w : want) {
    const auto L = std::to_string(w.row);
    auto* row = host_.get(".cue-row[data-line-idx=" + L + "]");
    EXPECT_EQ(row->has_class("body-invalid"), !w.body) << L;
    EXPECT_EQ(in_row(w.row, "top")->has_class("invalid"), !w.top) << L;
    EXPECT_EQ(in_row(w.row, "bottom")->has_class("invalid"), !w.bottom) << L;
  }
  EXPECT_TRUE(chip(5, 0)->has_class("carried"));
  EXPECT_FALSE(chip(5, 2)->has_class("carried"));

  host_.dispatch(host_.get(".cue-row[data-line-idx=6]"), "dragover");
  EXPECT_TRUE(host_.get(".cue-row[data-line-idx=6]")->has_class("merge-target"));
  host_.dispatch(host_.get(".cue-row[data-line-idx=6]"), "drop");
  EXPECT_EQ(texts(*on_disk()),
            (Lines{{"l0"}, {"l1"}, {"l2"}, {"l3"}, {"l4"}, {"a", "b"}, {"c", "d", "l6"}, {"l7"}}));
  // A release after a drag opens no editor.
  host_.dispatch(chip(5, 1), "mouseup");
  EXPECT_EQ(host_.find("input.editing"), nullptr);
  EXPECT_EQ(*host_.get(".subtitles-step")->children.back()->attr("class"), "cue-list");

  // The top half of the source row starts a new line with the prefix.
  host_.dispatch(chip(6, 1), "dragstart");
  host_.dispatch(in_row(6, "top"), "dragenter");
  EXPECT_TRUE(in_row(6, "top")->has_class("hover"));
  host_.dispatch(in_row(6, "top"), "drop");
  EXPECT_EQ(texts(*on_disk()),
            (Lines{{"l0"}, {"l1"}, {"l2"}, {"l3"}, {"l4"}, {"a", "b"}, {"c", "d"}, {"l6"}, {"l7"}}));
}

TEST_F(StepSubtitlesTest, EditsOfATranslationNeverTouchTheOriginal) {
  const SubtitlesFile original = lines_of({{"hello", "there"}});
  put(original);
  put(lines_of({{"hola", "alli"}}), "es");
  mount();
  target_.active_language.set(std::string("es"));
  host_.settle();
  host_.click(host_.find_all(".word-chip-menu-btn.danger")[0]);
  host_.input(host_.get(".subtitle-chars-slider"), "10");
  EXPECT_EQ(texts(*on_disk("es")), (Lines{{"alli"}}));
  EXPECT_EQ(on_disk(), original);
}

TEST_F(StepSubtitlesTest, TheSliderRewrapsTheWholeFileAndIgnoresJunk) {
  put(lines_of({{"aaaa", "bbbb"}, {"cccc"}, {"dddd"}}));
  mount();
  for (const char* junk : {"", "+", "-3", "1.5", "x"}) {
    host_.input(host_.get(".subtitle-chars-slider"), junk);
    EXPECT_EQ(text_of(".subtitle-chars-val"), "20") << junk;
  }
  EXPECT_EQ(texts(*on_disk()), (Lines{{"aaaa", "bbbb"}, {"cccc"}, {"dddd"}}));
  host_.input(host_.get(".subtitle-chars-slider"), "+14");
  EXPECT_EQ(text_of(".subtitle-chars-val"), "14");
  EXPECT_EQ(texts(*on_disk()), (Lines{{"aaaa", "bbbb", "cccc"}, {"dddd"}}));
}

TEST_F(StepSubtitlesTest, ThePlayheadMarksTheActiveWordAndRow) {
  put(lines_of({{"a", "b"}, {"c"}}));
  mount();
  source_ms_.set(100);
  host_.settle();
  EXPECT_TRUE(chip(0, 1)->has_class("active"));
  EXPECT_FALSE(chip(0, 0)->has_class("active"));  // its end is not inside it
  EXPECT_TRUE(host_.get(".cue-row[data-line-idx=0]")->has_class("active"));
  EXPECT_FALSE(host_.get(".cue-row[data-line-idx=1]")->has_class("active"));

  host_.click(host_.get(".debug-timing-row input"));
  EXPECT_TRUE(debug_.peek());
}

// Thirty ticks a second while playing: only a tick that reaches another word
// redraws the step, and then the rows it leaves and enters.
TEST_F(StepSubtitlesTest, ATickRedrawsOnlyWhenAnotherWordPlays) {
  put(lines_of({{"a", "b"}, {"c"}, {"d"}}));
  mount();
  source_ms_.set(10);
  host_.settle();
  const struct {
    std::int64_t ms;
    std::size_t renders;  // the step, its list's window and its rows
    const char* active;   // the chips marked, by their text
  } ticks[] = {
      {43, 0, "a"},    // still the first word
      {76, 0, "a"},
      {110, 3, "b"},   // the next word in the same row: the step, the window and that row
      {210, 4, "c"},   // into the next row: the step, the window, the row left, the row entered
      {250, 0, "c"},
      {5000, 3, ""},   // past every word
  };
  for (const auto& t : ticks) {
    const std::size_t before = host_.runtime().renders();
    source_ms_.set(t.ms);
    host_.settle();
    EXPECT_EQ(host_.runtime().renders() - before, t.renders) << t.ms;
    std::string active;
    for (auto* c : host_.find_all(".word-chip.active")) active += rx::headless::text_content(c);
    EXPECT_EQ(active, t.active) << t.ms;
  }
}

}  // namespace
}  // namespace tv
