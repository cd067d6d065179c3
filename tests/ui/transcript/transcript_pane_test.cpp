// The transcript view headless, on a virtual loop: its states for damaged
// files, search and the command the page script receives on each render,
// clips from checked paragraphs and from a selection, speaker names, the
// export menu, and the parse cache behind cheap re-renders.

#include "ui/transcript/transcript_pane.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fs.h"
#include "base/json.h"
#include "desktop/platform.h"
#include "media/library/video_info.h"
#include "media/transcript_file.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"
#include "ui/transcript/transcript_list.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;
using rx::headless::DomNode;
using rx::headless::HeadlessHost;
using rx::headless::text_content;

struct HarnessProps {
  TranscriptPaneInputs in;
  rx::Signal<int> tick;  // a root render with nothing else changed
  bool operator==(const HarnessProps&) const { return false; }
};

// Stands in for the root: owns the script channel the search command goes
// to and draws the pane on every render.
rx::El Harness(rx::Cx& cx, const HarnessProps& p) {
  cx.once([&] {
    p.in.sync_script.set(cx.eval("for (;;) await recv();"));
    return true;
  });
  p.tick.read();
  return rx::el("div").child(transcript_pane(p.in));
}

Json word(const std::string& w, std::int64_t s) { return {{"w", w}, {"s", s}, {"e", s + 400}}; }

// Paragraph i holds the words whose start lies in [i * 10 s, i * 10 s + 10 s).
Json transcript_of(const std::vector<std::vector<std::string>>& paragraphs,
                   const std::vector<std::optional<std::string>>& speakers = {}) {
  Json words = Json::array(), paras = Json::array();
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    const std::int64_t start = static_cast<std::int64_t>(i) * 10000;
    for (std::size_t k = 0; k < paragraphs[i].size(); ++k)
      words.push_back(word(paragraphs[i][k], start + static_cast<std::int64_t>(k) * 500));
    Json p = {{"start", start}, {"end", start + 10000}, {"text", "unused"}};
    if (i < speakers.size() && speakers[i]) p["speaker"] = *speakers[i];
    paras.push_back(p);
  }
  return {{"words", words}, {"paragraphs", paras}, {"text", "whole"}};
}

class TranscriptPane : public ::testing::Test {
 protected:
  void SetUp() override {
    video_ = home_.path() / "videos" / "v1" / "v1.mp4";
    testsupport::write_text(video_, "video");
    desktop::set_platform(&platform_);
    in_.video = video_;
    in_.on_create_clip = [this](const TranscriptSelection& s) { created_.push_back(s); };
  }
  void TearDown() override { desktop::set_platform(nullptr); }

  void write_transcript(const std::string& bytes) {
    testsupport::write_text(transcript_json_path(video_), bytes);
  }
  void mount() {
    host_.mount(rx::component(Harness, HarnessProps{in_, tick_}, "Harness"));
  }
  // The search commands the page script was sent, as compact JSON, and forgotten.
  std::vector<std::string> take_commands() {
    std::vector<std::string> out;
    for (const Json& j : host_.sent_to_eval(host_.eval_ids().at(0)))
      if (j.value("cmd", "") != "words") out.push_back(base::json::to_compact(j));
    std::vector<std::string> fresh(out.begin() + static_cast<long>(seen_commands_), out.end());
    seen_commands_ = out.size();
    return fresh;
  }
  std::string counter() {
    DomNode* n = host_.find(".transcript-search span");
    return n ? text_content(n) : "<none>";
  }
  DomNode* search_input() { return host_.get(".transcript-search-input"); }
  std::vector<DomNode*> checkboxes() { return host_.find_all(".transcript-para-checkbox"); }

  testsupport::TempHome home_;
  desktop::RecordingPlatform platform_;
  base::FakeClock clock_;
  HeadlessHost host_{&clock_};
  fs::path video_;
  rx::Signal<int> tick_{0};
  TranscriptPaneInputs in_{std::nullopt,
                           rx::Signal<std::optional<rx::EvalHandle>>(std::nullopt),
                           rx::Signal<std::optional<TranscriptSelection>>(std::nullopt),
                           rx::Signal<std::optional<std::string>>(std::nullopt),
                           rx::Signal<std::optional<std::string>>(std::nullopt),
                           rx::Signal<std::optional<std::string>>(std::nullopt),
                           rx::Signal<std::set<std::uint64_t>>(std::set<std::uint64_t>{}),
                           rx::Signal<std::string>(""),
                           rx::Signal<std::uint64_t>(0),
                           {}};
  std::vector<TranscriptSelection> created_;
  std::size_t seen_commands_ = 0;
};

TEST_F(TranscriptPane, DamagedFilesGiveOneOfTheStates) {
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: no file
    const char* selector;
    const char* text;
  } cases[] = {
      {"missing", std::nullopt, "p.empty", "Transcript not ready yet. AssemblyAI is still working on it…"},
      {"not JSON", "{\"words\": [", "p.err", "Couldn't parse transcript.json — re-import to refresh."},
      {"deep nesting", deep, "p.err", "Couldn't parse transcript.json — re-import to refresh."},
      {"not an object", "[1, 2, 3]", ".transcript-list .transcript-para .transcript-text", ""},
      {"no paragraphs", R"({"text": "<b>only</b> text", "paragraphs": []})",
       ".transcript-list .transcript-para .transcript-text", "<b>only</b> text"},
      {"text not a string", R"({"text": 5})", ".transcript-text", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::remove_quietly(transcript_json_path(video_));
    if (c.bytes) write_transcript(*c.bytes);
    HeadlessHost host;
    host.mount(rx::el("div").child(transcript_pane(in_)));
    EXPECT_EQ(text_content(host.get(c.selector)), c.text);
    EXPECT_EQ(host.find(".scenes-toolbar"), nullptr);
    EXPECT_EQ(host.find(".transcript-text b"), nullptr);
  }
  TranscriptPaneInputs none = in_;
  none.video.reset();
  HeadlessHost host;
  host.mount(rx::el("div").child(transcript_pane(none)));
  EXPECT_EQ(text_content(host.get(".scenes-pane p.empty")),
            "Open a video from the Library to see its transcript.");
}

TEST_F(TranscriptPane, MalformedWordsFallBackToZeroAndEmpty) {
  // A non-object word, fractional and string times, a text that is a number,
  // and a megabyte of padding in a member nobody reads.
  write_transcript(R"({"pad": ")" + std::string(1 << 20, 'x') + R"(",
    "words": [7, {"w": "a", "s": 1.5, "e": "x"}, {"w": 3, "s": "12"}, {"w": "<i>b</i>", "s": 40}],
    "paragraphs": [{"start": 0, "end": 100, "speaker": 9}]})");
  mount();
  auto spans = host_.find_all(".word");
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_EQ(*spans[1]->attr("id"), "w-1");
  EXPECT_EQ(*spans[1]->attr("data-s"), "0");
  EXPECT_EQ(text_content(spans[1]), "a ");
  EXPECT_EQ(text_content(spans[2]), " ");
  EXPECT_EQ(text_content(spans[3]), "<i>b</i> ");
  EXPECT_EQ(*spans[3]->attr("data-s"), "40");
  EXPECT_EQ(host_.find(".word i"), nullptr);
  EXPECT_EQ(text_content(host_.get(".transcript-speaker")), "Speaker 1");
}

TEST_F(TranscriptPane, ParagraphsWithoutWordsShowTheirControlsOnly) {
  write_transcript(R"({"paragraphs": [{"start": 5, "end": 9, "speaker": "B"}, {"start": 9, "end": 20}]})");
  mount();
  auto paras = host_.find_all(".transcript-para");
  ASSERT_EQ(paras.size(), 2u);
  for (DomNode* play : host_.find_all(".transcript-para-play")) {
    EXPECT_EQ(*play->attr("data-s"), "0");
    EXPECT_EQ(*play->attr("title"), "Play from here");
  }
  EXPECT_EQ(host_.find(".word"), nullptr);
  EXPECT_EQ(checkboxes().size(), 2u);
  // The named speaker is number 1; the unnamed one falls back to 0 as well.
  auto names = host_.find_all(".transcript-speaker");
  EXPECT_EQ(text_content(names[0]), "Speaker 1");
  EXPECT_EQ(text_content(names[1]), "Speaker 1");
}

TEST_F(TranscriptPane, SearchMarksWordsThroughThePageScriptOnEveryRender) {
  write_transcript(transcript_of({{"hello,", "Othello", "world"}, {"say", "hello", "HELLO"}, {"hello."}}).dump());
  mount();
  EXPECT_EQ(take_commands(), (std::vector<std::string>{R"({"cmd":"search","current":-1,"matches":[]})"}));
  EXPECT_EQ(counter(), "<none>");

  struct Step {
    const char* action;  // "type:", "key:", "click:" + argument
    const char* counter;
    const char* command;
  } steps[] = {
      {"type:   ", "<none>", R"({"cmd":"search","current":-1,"matches":[]})"},
      {"type:hello world", "No matches", R"({"cmd":"search","current":-1,"matches":[]})"},
      {"type:hello", "1 / 5", R"({"cmd":"search","current":0,"matches":[0,1,4,5,6]})"},
      {"key:Enter", "2 / 5", R"({"cmd":"search","current":1,"matches":[0,1,4,5,6]})"},
      {"key:Enter", "3 / 5", R"({"cmd":"search","current":2,"matches":[0,1,4,5,6]})"},
      {"type:hell", "1 / 5", R"({"cmd":"search","current":0,"matches":[0,1,4,5,6]})"},
      {"key:Shift+Enter", "5 / 5", R"({"cmd":"search","current":4,"matches":[0,1,4,5,6]})"},
      {"click:↓", "1 / 5", R"({"cmd":"search","current":0,"matches":[0,1,4,5,6]})"},
      {"click:↑", "5 / 5", R"({"cmd":"search","current":4,"matches":[0,1,4,5,6]})"},
      {"key:Escape", "<none>", R"({"cmd":"search","current":-1,"matches":[]})"},
  };
  for (const Step& s : steps) {
    const std::string action = s.action;
    SCOPED_TRACE(action);
    if (action.starts_with("type:")) host_.input(search_input(), action.substr(5));
    if (action == "key:Enter") host_.key(search_input(), "Enter");
    if (action == "key:Shift+Enter") host_.key(search_input(), "Enter", true);
    if (action == "key:Escape") host_.key(search_input(), "Escape");
    if (action.starts_with("click:")) host_.click(host_.get_text(action.substr(6)));
    EXPECT_EQ(counter(), s.counter);
    auto sent = take_commands();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), s.command);
  }
  // With no matches both arrows are disabled and Enter does nothing.
  host_.input(search_input(), "zzz");
  EXPECT_NE(host_.get_text("↑")->attr("disabled"), nullptr);
  EXPECT_NE(host_.get_text("↓")->attr("disabled"), nullptr);
  host_.key(search_input(), "Enter");
  EXPECT_EQ(in_.current_match.peek(), 0u);
  // A root render with nothing changed sends the same command again.
  take_commands();
  tick_.set(1);
  host_.settle();
  EXPECT_EQ(take_commands(), (std::vector<std::string>{R"({"cmd":"search","current":-1,"matches":[]})"}));
}

// 200 paragraphs of 20 words: only those in view and a screen around them
// are in the page, the page script knows every word's time, and the window
// follows the page's reports, its asks for a word and the root's renders.
TEST_F(TranscriptPane, ALongTranscriptRendersTheParagraphsInView) {
  std::vector<std::vector<std::string>> paragraphs(200, std::vector<std::string>(20, "word"));
  paragraphs[199][19] = "needle";
  write_transcript(transcript_of(paragraphs).dump());
  in_.query.set("needle");
  mount();
  // Before the page measured: the paragraphs of the first 600 words.
  EXPECT_EQ(paragraphs_step_end(*load_transcript_content(video_), 0, kFirstStepWords), 30u);
  EXPECT_EQ(host_.find_all(".transcript-para").size(), 30u);
  EXPECT_EQ(take_commands().back(), R"({"cmd":"search","current":0,"matches":[3999]})");
  const Json words = host_.sent_to_eval(host_.eval_ids().at(0)).back();
  ASSERT_EQ(words.value("cmd", ""), "words");
  ASSERT_EQ(words["s"].size(), 4000u);
  EXPECT_EQ(words["s"][3999], 199 * 10000 + 19 * 500);

  // Each paragraph weighs 220 (120 besides its 100 characters); the page
  // measures 110 px each, so half a pixel a unit.
  const int window = host_.eval_ids().at(1);
  const auto report = [&](double top, std::size_t rendered) {
    host_.eval_send(window, Json::array({top, top + 800, 1, 110, 0, rendered}));
  };
  const auto first_word = [&] {
    const auto words = host_.find_all(".transcript-para .word");
    return words.empty() ? std::string("<none>") : *words.front()->attr("id");
  };
  const auto padding = [&] {
    const std::string* style = host_.get(".transcript-list")->children.at(0)->attr("style");
    return style ? *style : std::string("<none>");
  };
  report(0, 30);
  report(21200, 22);  // the end: paragraphs 185 to 199
  EXPECT_EQ(first_word(), "w-3700");
  EXPECT_EQ(text_content(host_.get("#w-3999")), "needle ");
  EXPECT_EQ(padding(), "padding-top: 20350px;");

  // A root render keeps the place.
  tick_.set(1);
  host_.settle();
  EXPECT_EQ(first_word(), "w-3700");
  EXPECT_EQ(padding(), "padding-top: 20350px;");

  // The page asks for word 2000 (paragraph 100): the window jumps to it at
  // once, paragraphs 96 to 103 around the word (the paragraph's first, a
  // fortieth of its text down), and the ask goes with that patch, naming
  // where the word stands in it. Asked again (the view moved meanwhile),
  // the paragraph is in the window, named by its place there.
  in_.reveal.set({2000, 1});
  host_.settle();
  EXPECT_EQ(first_word(), "w-1920");
  in_.reveal.set({2000, 2});
  host_.settle();
  const Json band = Json::array({11000.0, 11110.0});
  EXPECT_EQ(host_.sent_to_eval(window),
            (std::vector<Json>{{{"reveal", band}, {"child", 4}, {"centre", true}, {"withRows", true}, {"at", 0.025}},
                               {{"reveal", band}, {"child", 4}}}));
  // The paragraphs the window left (185 to 199) stay beyond a spacer until
  // the page has measured the 8 it jumped to.
  EXPECT_EQ(host_.find_all(".transcript-para").size(), 8u + 15u);
  // They go then; the window keeps its 8 and takes the rest of the band the
  // page shows (to paragraph 107).
  report(11000, 8);
  EXPECT_EQ(host_.find_all(".transcript-para").size(), 12u);
  EXPECT_EQ(host_.find("[data-window-held]"), nullptr);
  EXPECT_EQ(first_word(), "w-1920");
  report(11000, 15);
  EXPECT_NE(host_.find("#w-2000"), nullptr);
}

TEST_F(TranscriptPane, AStaleMatchIndexGoesBackToTheFirst) {
  write_transcript(transcript_of({{"one", "two", "one"}}).dump());
  in_.query.set("one");
  in_.current_match.set(7);
  mount();
  EXPECT_EQ(counter(), "1 / 2");
  EXPECT_EQ(in_.current_match.peek(), 0u);
}

TEST_F(TranscriptPane, CheckedParagraphsBecomeOneClipAcrossTheGap) {
  write_transcript(transcript_of({{"a"}, {"b", "c"}, {"d"}, {"e"}, {"f", "g"}, {"h"}}).dump());
  mount();
  EXPECT_EQ(host_.find(".scenes-toolbar button.primary"), nullptr);
  host_.click(checkboxes()[1]);
  EXPECT_EQ(text_content(host_.get(".scenes-toolbar button.primary")), "Create clip from 1 paragraph");
  host_.click(checkboxes()[4]);
  EXPECT_EQ(*host_.find_all(".transcript-para")[4]->attr("class"), "transcript-para is-selected");
  EXPECT_TRUE(checkboxes()[4]->checked);
  host_.click(host_.get_text("Create clip from 2 paragraphs"));
  ASSERT_EQ(created_.size(), 1u);
  EXPECT_EQ(created_[0].text, "b c d e f g");
  EXPECT_EQ(created_[0].start_word, 1);
  EXPECT_EQ(created_[0].end_word, 6);
  EXPECT_EQ(created_[0].start_ms, 10000);
  EXPECT_EQ(created_[0].end_ms, 40900);
  EXPECT_EQ(created_[0].viewport_h, 0.0f);
  EXPECT_TRUE(in_.checked.peek().empty());
  EXPECT_EQ(host_.find(".transcript-para.is-selected"), nullptr);
  // Unchecking takes the paragraph out again.
  host_.click(checkboxes()[0]);
  host_.click(checkboxes()[0]);
  EXPECT_TRUE(in_.checked.peek().empty());
}

TEST_F(TranscriptPane, AParagraphWithoutWordsMakesNoClipAndStaysChecked) {
  Json t = transcript_of({{"a"}, {"b"}});
  t["paragraphs"].push_back({{"start", 50000}, {"end", 60000}});
  write_transcript(t.dump());
  mount();
  host_.click(checkboxes()[2]);
  host_.click(host_.get_text("Create clip from 1 paragraph"));
  EXPECT_TRUE(created_.empty());
  EXPECT_EQ(in_.checked.peek(), (std::set<std::uint64_t>{2}));
}

TEST_F(TranscriptPane, FloatingButtonFollowsTheSelection) {
  write_transcript(transcript_of({{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o"}}).dump());
  mount();
  EXPECT_EQ(host_.find(".transcript-floating-cta"), nullptr);
  struct Case {
    float top, bottom;
    const char* top_css;
  } cases[] = {{700, 720, "top: 656px;"}, {30, 790, "top: 8px;"}, {30, 760, "top: 756px;"}, {100, 120, "top: 128px;"}};
  for (const Case& c : cases) {
    in_.selection.set(TranscriptSelection{"k l m n o", 10, 14, 5000, 7400, c.top, c.bottom, 100, 301, 800});
    host_.settle();
    DomNode* b = host_.get(".transcript-floating-cta");
    EXPECT_EQ(text_content(b), "Create clip (5 words)");
    EXPECT_NE(b->attr("style")->find(c.top_css), std::string::npos) << *b->attr("style");
    EXPECT_NE(b->attr("style")->find("left: 200.5px;"), std::string::npos) << *b->attr("style");
  }
  host_.click(host_.get(".transcript-floating-cta"));
  ASSERT_EQ(created_.size(), 1u);
  EXPECT_EQ(created_[0].start_word, 10);
  EXPECT_TRUE(in_.selection.peek());  // nothing is cleared
  // An inverted or empty selection shows no button.
  in_.selection.set(TranscriptSelection{"x", 5, 4, 0, 0, 0, 0, 0, 0, 0});
  host_.settle();
  EXPECT_EQ(host_.find(".transcript-floating-cta"), nullptr);
}

// The page reports the selection again when a press or a later change moves
// it, and that report can reach the program before the click that followed:
// the click makes the clip the button was counting, whatever came in between.
TEST_F(TranscriptPane, TheFloatingButtonMakesTheClipItCounts) {
  write_transcript(transcript_of({{"a", "b", "c", "d", "e", "f", "g", "h"}}).dump());
  mount();
  const TranscriptSelection shown{"c d e", 2, 4, 1000, 2500, 100, 120, 10, 90, 800};
  const std::optional<TranscriptSelection> later[] = {
      std::nullopt, TranscriptSelection{"a", 0, 0, 0, 500, 100, 120, 10, 20, 800}};
  for (const auto& next : later) {
    in_.selection.set(shown);
    host_.settle();
    DomNode* button = host_.get(".transcript-floating-cta");
    EXPECT_EQ(text_content(button), "Create clip (3 words)");
    // Pressing it leaves the page's selection alone.
    EXPECT_EQ(button->listeners.at("mousedown") & rx::kPreventDefault, rx::kPreventDefault);
    in_.selection.set(next);  // arrives before the click, not yet drawn
    host_.click(button);
    ASSERT_EQ(created_.size(), 1u);
    EXPECT_EQ(created_[0], shown);
    created_.clear();
  }
}

TEST_F(TranscriptPane, RenamingASpeaker) {
  write_transcript(transcript_of({{"a"}, {"b"}, {"c"}}, {"B", "A", "B"}).dump());
  mount();
  auto names = [&] {
    std::vector<std::string> out;
    for (DomNode* n : host_.find_all(".transcript-speaker")) out.push_back(text_content(n));
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"Speaker 1", "Speaker 2", "Speaker 1"}));

  // Every paragraph of the speaker shows the field; Enter stores the trimmed name.
  host_.click(host_.find_all(".transcript-speaker")[0]);
  auto fields = host_.find_all("input.transcript-speaker-edit");
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0]->value, "Speaker 1");
  host_.input(fields[0], "  <b>Ann</b> ");
  host_.key(fields[0], "Enter");
  EXPECT_EQ(in_.editing_speaker.peek(), std::nullopt);
  EXPECT_EQ(read_speaker_labels(video_).labels, (std::map<std::string, std::string>{{"B", "<b>Ann</b>"}}));
  EXPECT_EQ(names(), (std::vector<std::string>{"<b>Ann</b>", "Speaker 2", "<b>Ann</b>"}));
  EXPECT_EQ(host_.find(".transcript-speaker b"), nullptr);

  // Escape writes nothing, even when the removed field's blur arrives after.
  host_.click(host_.find_all(".transcript-speaker")[1]);
  DomNode* field = host_.get("input.transcript-speaker-edit");
  host_.input(field, "Bob");
  host_.key(field, "Escape");
  host_.dispatch(field, "blur");
  EXPECT_EQ(read_speaker_labels(video_).labels.count("A"), 0u);
  EXPECT_EQ(names()[1], "Speaker 2");

  // Leaving the field commits; a blank name removes the entry.
  host_.click(host_.find_all(".transcript-speaker")[0]);
  field = host_.find_all("input.transcript-speaker-edit")[0];
  host_.input(field, "   ");
  host_.dispatch(field, "blur");
  EXPECT_TRUE(read_speaker_labels(video_).labels.empty());
  EXPECT_EQ(names()[0], "Speaker 1");
}

TEST_F(TranscriptPane, WithoutSpeakersTheNameIsStoredUnderUnderscore) {
  write_transcript(transcript_of({{"a"}, {"b"}}).dump());
  // A damaged speakers.json reads as no names, and the save replaces it.
  testsupport::write_text(speakers_json_path(video_), "{\"labels\": [1,");
  mount();
  EXPECT_EQ(text_content(host_.find_all(".transcript-speaker")[1]), "Speaker 1");
  host_.click(host_.find_all(".transcript-speaker")[1]);
  DomNode* field = host_.find_all("input.transcript-speaker-edit")[0];
  host_.input(field, "Narrator");
  host_.key(field, "Enter");
  EXPECT_EQ(read_speaker_labels(video_).labels, (std::map<std::string, std::string>{{"_", "Narrator"}}));
  for (DomNode* n : host_.find_all(".transcript-speaker")) EXPECT_EQ(text_content(n), "Narrator");
}

TEST_F(TranscriptPane, ASpeakerNameThatCannotBeSavedLeavesTheOldName) {
  write_transcript(transcript_of({{"a"}}, {"A"}).dump());
  // speakers.json's place is taken by a folder: the write fails.
  fs::create_directories(speakers_json_path(video_));
  mount();
  testsupport::DiagCapture diag;
  host_.click(host_.get(".transcript-speaker"));
  DomNode* field = host_.get("input.transcript-speaker-edit");
  host_.input(field, "Ann");
  host_.key(field, "Enter");
  EXPECT_EQ(text_content(host_.get(".transcript-speaker")), "Speaker 1");
  EXPECT_TRUE(diag.contains("save sidecar for"));
}

TEST_F(TranscriptPane, ExportWritesIntoDownloadsAndReportsInTheToolbar) {
  write_transcript(transcript_of({{"hi", "there"}}, {"A"}).dump());
  VideoInfo info;
  info.uuid = "v1";
  info.original_filename = "talk.mp4";
  info.title = "Q&A: 1/2";
  ASSERT_TRUE(write_video_info(video_, info).ok());
  mount();
  EXPECT_EQ(text_content(host_.get(".transcript-export-slot")).find("Export…"), 0u);
  EXPECT_EQ(*host_.get(".transcript-export-slot [title]")->attr("title"), "Export the transcript");
  for (const char* format : {"txt", "srt", "vtt", "md", "docx"}) {
    host_.click(host_.get(".transcript-export-slot button"));
    const std::string label = std::string(format) == "txt"    ? "TXT (plain)"
                              : std::string(format) == "srt"  ? "SRT (subtitles)"
                              : std::string(format) == "vtt"  ? "VTT (WebVTT)"
                              : std::string(format) == "md"   ? "Markdown"
                                                              : "Word doc (.docx)";
    host_.click(host_.get_text(label));
    const fs::path file = home_.path() / "Downloads" / (std::string("Q_A_ 1_2.") + format);
    EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(text_content(host_.get(".scenes-toolbar .clip-status")),
              "Exported transcript to " + file.filename().string());
    ASSERT_FALSE(platform_.revealed.empty());
    EXPECT_EQ(platform_.revealed.back(), file);
  }
  EXPECT_EQ(testsupport::read_text(home_.path() / "Downloads" / "Q_A_ 1_2.srt"),
            "1\n00:00:00,000 --> 00:00:00,900\n[Speaker 1] hi there\n\n");

  // Downloads is a file: the write fails, nothing is revealed.
  fs::remove_all(home_.path() / "Downloads");
  testsupport::write_text(home_.path() / "Downloads", "not a folder");
  const std::size_t revealed = platform_.revealed.size();
  host_.click(host_.get(".transcript-export-slot button"));
  host_.click(host_.get_text("Markdown"));
  EXPECT_EQ(text_content(host_.get(".scenes-toolbar .clip-status")).rfind("Export failed: ", 0), 0u);
  EXPECT_EQ(platform_.revealed.size(), revealed);
}

TEST_F(TranscriptPane, AnUnchangedRenderSendsNothingAndAChangedFileIsReadAgain) {
  write_transcript(transcript_of({{"one", "two"}, {"three"}}).dump());
  mount();
  host_.dom().op_counts.clear();
  tick_.set(1);
  host_.settle();
  EXPECT_TRUE(host_.dom().op_counts.empty());

  // Replaced through a rename as every writer does: a new inode.
  ASSERT_TRUE(base::atomic_write(transcript_json_path(video_),
                                 transcript_of({{"one", "two"}, {"four"}}).dump()).ok());
  tick_.set(2);
  host_.settle();
  EXPECT_EQ(text_content(host_.get("#w-2")), "four ");
  ASSERT_TRUE(save_speaker_label(video_, "_", "Host").ok());
  tick_.set(3);
  host_.settle();
  EXPECT_EQ(text_content(host_.get(".transcript-speaker")), "Host");
}

}  // namespace
}  // namespace tv
