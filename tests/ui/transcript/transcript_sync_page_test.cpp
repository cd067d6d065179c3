// The transcript sync script in a real WebKitGTK page: the spoken word is
// highlighted, search matches scroll once per target, clicks seek and the
// selection is reported in word indexes and times.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "page_fixture.h"
#include "ui/root/app.h"
#include "ui/transcript/transcript_sync.h"

namespace tv {
namespace {

using base::json::Json;
using rx::Cx;
using rx::El;
using rx::el;

struct SyncModel {
  rx::Signal<std::optional<rx::EvalHandle>> script;
  rx::Signal<double> position{0.0};
  rx::Signal<bool> paused{true};
  rx::Signal<std::optional<TranscriptSelection>> selection;
  std::vector<std::int64_t> seeks;
  std::vector<std::size_t> reveals;  // words the page asked to have brought in
};
SyncModel* g_model = nullptr;

// The transcript pane's markup: words with their index and start.
El TranscriptView(Cx& cx) {
  use_transcript_sync(cx, g_model->script, g_model->position, g_model->paused,
                      {[](std::int64_t ms) { g_model->seeks.push_back(ms); }, g_model->selection});
  const std::pair<const char*, const char*> words[] = {
      {"Hello ", "1000"}, {"big ", "1234.6"}, {"world ", "2000"}, {"again", "2600"}};
  std::vector<El> spans;
  for (std::size_t i = 0; i < std::size(words); ++i)
    spans.push_back(el("span")
                        .cls("word")
                        .attr("id", "w-" + std::to_string(i))
                        .attr("data-s", words[i].second)
                        .text(words[i].first));
  return el("div").children(
      el("button").cls("transcript-para-play").attr("data-s", "not a number").text("Play"),
      el("p").cls("elsewhere").text("Outside the transcript"),
      el("div").cls("transcript-list").children_list(std::move(spans)));
}

// Words "word0 ", "word1 ", … starting at 1 s, `apart` ms from each other.
std::vector<El> numbered_words(int count, int apart) {
  std::vector<El> spans;
  for (int i = 0; i < count; ++i)
    spans.push_back(el("span")
                        .cls("word")
                        .attr("id", "w-" + std::to_string(i))
                        .attr("data-s", std::to_string(1000 + i * apart))
                        .text("word" + std::to_string(i) + " "));
  return spans;
}

// Many more words than their list shows, beside a column taller than the
// window, under the application's stylesheet: the page around the list has
// room to scroll, and must not. The list reaches past the window's bottom
// edge, where a word in its middle is out of sight until the page moves.
El LongTranscriptInAFrame(Cx& cx) {
  use_transcript_sync(cx, g_model->script, g_model->position, g_model->paused,
                      {[](std::int64_t) {}, g_model->selection});
  std::vector<El> spans = numbered_words(400, 100);
  return rx::frag(rx::style_el(global_stylesheet()),
                  el("div").cls("app").children(
                      el("div").cls("tall-column").style("flex: 0 0 100px; height: 3000px"),
                      el("div")
                          .cls("transcript-list")
                          .style("height: 200px; width: 300px; flex: none; margin-top: 480px")
                          .children_list(std::move(spans))));
}

// A window of a longer transcript: words 0 to 3 of ten are in the page, the
// program sent every word's start.
El WindowOfTranscript(Cx& cx) {
  use_transcript_sync(cx, g_model->script, g_model->position, g_model->paused,
                      {.seek = [](std::int64_t) {},
                       .selection = g_model->selection,
                       .reveal = [](std::size_t word) { g_model->reveals.push_back(word); }});
  return el("div").cls("transcript-list").children_list(numbered_words(4, 500));
}

class TranscriptSyncPage : public desktop::testing::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    show_in_a_real_window();  // animation frames run only in a shown window
    g_model = &model_;
    // Counts the animation frames the page asks for: a script that keeps
    // asking wakes the page at the display's rate while nothing changes.
    js("window.__framesAsked = 0;"
       "const raf = window.requestAnimationFrame;"
       "window.requestAnimationFrame = function (f) { window.__framesAsked++; return raf.call(window, f); };"
       "true");
    host_->runtime().mount(view());
    ASSERT_TRUE(wait_for([&] { return model_.script.peek().has_value(); }));
    // Counts the requests to bring a word into view, and lets each happen.
    js("window.__scrolls = 0;"
       "const reveal = window.__tv.reveal;"
       "window.__tv.reveal = function (el, block, behavior) {"
       "  window.__scrolls++; window.__lastScroll = el.id + ' ' + block + ' ' + behavior;"
       "  reveal(el, block, behavior); };"
       "true");
  }
  virtual El view() { return rx::component(TranscriptView); }

  void send(const Json& command) { model_.script.peek()->send(command); }
  // Waits until the page expression gives `expected`.
  void expect_page(const std::string& expression, const Json& expected) {
    Json got;
    wait_for([&] { return (got = js(expression)) == expected; }, 5000);
    EXPECT_EQ(got, expected) << expression;
  }
  Json state() {
    const Json text = js("JSON.stringify({active: Array.from(document.querySelectorAll('.active'), e => e.id),"
              "matches: Array.from(document.querySelectorAll('.search-match'), e => e.id),"
              "current: Array.from(document.querySelectorAll('.is-current-search-match'), e => e.id),"
              "mode: window.__tvTranscriptScrollMode(), scrolls: window.__scrolls})");
    return text.is_string() ? base::json::parse(text.get<std::string>()).value_or(Json()) : Json();
  }
  static Json expected(std::vector<std::string> active, std::vector<std::string> matches,
                       std::vector<std::string> current, const char* mode, int scrolls) {
    return Json{{"active", active}, {"matches", matches}, {"current", current}, {"mode", mode},
                {"scrolls", scrolls}};
  }
  void select(const std::string& start_id, int start_offset, const std::string& end_id,
              int end_offset) {
    js("const n = (id) => document.querySelector(id).firstChild;"
       "const r = document.createRange(); r.setStart(n('" + start_id + "'), " +
       std::to_string(start_offset) + "); r.setEnd(n('" + end_id + "'), " +
       std::to_string(end_offset) + ");"
       "const s = getSelection(); s.removeAllRanges(); s.addRange(r); true");
  }

  SyncModel model_;
};

TEST_F(TranscriptSyncPage, TimeAndSearchHighlightAndScrollOncePerTarget) {
  send({{"cmd", "time"}, {"ms", 500}});  // before the first word
  expect_page("document.querySelectorAll('.active').length", 0);
  EXPECT_EQ(state(), expected({}, {}, {}, "playback", 0));

  model_.position.set(1.3);  // the effect sends 1300
  expect_page("document.querySelectorAll('.active').length", 1);
  EXPECT_EQ(state(), expected({"w-1"}, {}, {}, "playback", 1));
  EXPECT_EQ(js("window.__lastScroll"), "w-1 center smooth");
  send({{"cmd", "time"}, {"ms", 1300}});
  send({{"cmd", "time"}, {"ms", 1999}});  // still the same word
  EXPECT_EQ(state(), expected({"w-1"}, {}, {}, "playback", 1));

  const Json search = {{"cmd", "search"}, {"matches", {0, 2}}, {"current", 1}};
  for (int i = 0; i < 3; ++i) send(search);
  expect_page("window.__scrolls", 2);
  EXPECT_EQ(state(), expected({"w-1"}, {"w-0", "w-2"}, {"w-2"}, "search", 2));

  // While searching the highlight moves without scrolling.
  send({{"cmd", "time"}, {"ms", 2700}});
  expect_page("document.querySelector('.active').id", "w-3");
  EXPECT_EQ(state(), expected({"w-3"}, {"w-0", "w-2"}, {"w-2"}, "search", 2));

  // Play on the player returns to playback and scrolls to the spoken word.
  model_.paused.set(false);
  expect_page("window.__scrolls", 3);
  EXPECT_EQ(state(), expected({"w-3"}, {"w-0", "w-2"}, {"w-2"}, "playback", 3));
  EXPECT_EQ(js("window.__lastScroll"), "w-3 center smooth");

  // A current index past the matches shows none and forgets the last one.
  send({{"cmd", "search"}, {"matches", {0, 2}}, {"current", 2}});
  expect_page("document.querySelectorAll('.is-current-search-match').length", 0);
  EXPECT_EQ(state(), expected({"w-3"}, {"w-0", "w-2"}, {}, "playback", 3));
  send(search);  // the same target as before scrolls again once forgotten
  expect_page("window.__scrolls", 4);
  send({{"cmd", "search"}});
  expect_page("document.querySelectorAll('.search-match').length", 0);
}

// The script touches only the spans whose marks change, so it must notice
// spans that arrive late, are replaced under the same id or are renumbered.
TEST_F(TranscriptSyncPage, SearchMarksFollowTheSpansInThePage) {
  const std::string marks =
      "Array.from(document.querySelectorAll('.search-match'), e => e.id).join(' ')";
  const std::string current =
      "Array.from(document.querySelectorAll('.is-current-search-match'), e => e.id).join(' ')";
  const Json search = {{"cmd", "search"}, {"matches", {0, 2, 7}}, {"current", 0}};
  send(search);
  expect_page(marks, "w-0 w-2");
  EXPECT_EQ(js(current), "w-0");

  // Word 7 comes with a later patch; the next command marks it.
  js("const s = document.createElement('span'); s.className = 'word'; s.id = 'w-7';"
     "s.dataset.s = '9000'; s.textContent = 'late';"
     "document.querySelector('.transcript-list').appendChild(s); true");
  send(search);
  expect_page(marks, "w-0 w-2 w-7");

  // Word 2 replaced by a new span, the span of word 0 renumbered to 8.
  js("const n = document.createElement('span'); n.className = 'word'; n.id = 'w-2';"
     "n.dataset.s = '2000'; n.textContent = 'world ';"
     "document.getElementById('w-2').replaceWith(n);"
     "document.getElementById('w-0').id = 'w-8'; true");
  send(search);
  expect_page(marks, "w-2 w-7");
  EXPECT_EQ(js(current), "");

  send({{"cmd", "search"}, {"matches", {7}}, {"current", 0}});
  expect_page(marks, "w-7");
  EXPECT_EQ(js(current), "w-7");
  send({{"cmd", "search"}, {"matches", Json::array()}, {"current", -1}});
  expect_page(marks + " + '|' + " + current, "|");
}

// The script lives as long as the window, on every page: waiting for
// something by animation frames would wake the page sixty times a second.
TEST_F(TranscriptSyncPage, AWaitingScriptAsksForNoAnimationFrames) {
  model_.position.set(2.1);
  expect_page("document.querySelector('.active') && document.querySelector('.active').id", "w-2");
  model_.paused.set(false);
  expect_page("window.__scrolls", 2);
  model_.paused.set(true);
  model_.position.set(2.7);
  expect_page("document.querySelector('.active').id", "w-3");
  EXPECT_EQ(js("window.__framesAsked"), 0);
  EXPECT_EQ(js("window.__scrolls"), 3);  // the new word only: pausing scrolls nothing
}

// While a video plays the commands come several times a second: a change on
// the root or the body makes the page match every style rule again, a change
// on a word touches that word alone. So playing, searching without a target
// and moving through the words change the two words' classes and nothing above.
TEST_F(TranscriptSyncPage, PlaybackChangesOnlyTheWordsItMovesBetween) {
  js("window.__changes = [];"
     "window.__watch = new MutationObserver((rs) => { for (const r of rs)"
     "  window.__changes.push((r.target.id || r.target.tagName) + ' ' + r.type + ' ' +"
     "                        (r.attributeName || '')); });"
     "for (const n of [document.documentElement, document.body, document.querySelector('.transcript-list')])"
     "  window.__watch.observe(n, {attributes: true});"
     "document.querySelectorAll('.word').forEach((w) => window.__watch.observe(w,"
     "  {attributes: true, childList: true, characterData: true, subtree: true}));"
     "true");
  model_.position.set(1.1);
  expect_page("document.querySelector('.active') && document.querySelector('.active').id", "w-0");
  model_.paused.set(false);
  expect_page("window.__scrolls", 2);
  for (int i = 0; i < 3; ++i) send({{"cmd", "search"}, {"matches", Json::array()}, {"current", -1}});
  send({{"cmd", "play"}});
  model_.position.set(1.3);
  expect_page("document.querySelector('.active').id", "w-1");
  EXPECT_EQ(js("window.__changes.join(', ')"),
            "w-0 attributes class, w-0 attributes class, w-1 attributes class");
  EXPECT_EQ(js("window.__tvTranscriptScrollMode()"), "playback");
}

// The position moves with every picture, the highlight with every word: the
// page is sent a time only when the position leaves the spoken word's span,
// and once more when its words change under it.
TEST_F(TranscriptSyncPage, TheProgramSendsATimeOnlyWhenTheWordMayChange) {
  js("window.__times = 0; const evalIn = window.__tv.evalIn;"
     "window.__tv.evalIn = (id, v) => { if (v && v.cmd === 'time') window.__times++;"
     "                                   return evalIn(id, v); }; true");
  model_.position.set(1.0);
  expect_page("document.querySelector('.active') && document.querySelector('.active').id", "w-0");
  drain();
  for (double at : {1.033, 1.066, 1.1, 1.2, 1.234}) {
    model_.position.set(at);
    drain();
  }
  EXPECT_EQ(js("window.__times"), 1) << "word 0 lasts until 1235 ms";
  model_.position.set(1.235);
  expect_page("document.querySelector('.active').id", "w-1");
  model_.position.set(0.5);  // a seek back, before the first word
  expect_page("document.querySelectorAll('.active').length", 0);
  model_.position.set(0.9);
  drain();
  EXPECT_EQ(js("window.__times"), 3);

  // Words the page gains start from the time again, without waiting for play.
  js("const s = document.createElement('span'); s.className = 'word'; s.id = 'w-4';"
     "s.dataset.s = '500'; s.textContent = 'early ';"
     "document.querySelector('.transcript-list').prepend(s); true");
  expect_page("document.querySelector('.active') && document.querySelector('.active').id", "w-4");
  EXPECT_EQ(js("window.__times"), 4);
}

TEST_F(TranscriptSyncPage, ClicksSeekToTheRoundedStart) {
  js("document.getElementById('w-1').click(); true");
  wait_for([&] { return model_.seeks.size() == 1; }, 5000);
  js("document.querySelector('.transcript-para-play').click();"
     "document.querySelector('.elsewhere').click();"
     "document.getElementById('w-0').dispatchEvent(new MouseEvent('click', {bubbles: true})); true");
  wait_for([&] { return model_.seeks.size() == 2; }, 5000);
  EXPECT_EQ(model_.seeks, (std::vector<std::int64_t>{1235, 1000}));
}

TEST_F(TranscriptSyncPage, SelectionsAreReportedInWordsAndTimes) {
  // Starting right after "big " counts from the next word; the last word
  // ends 500 ms after its start.
  select("#w-1", 4, "#w-3", 3);
  wait_for([&] { return model_.selection.peek().has_value(); }, 5000);
  ASSERT_TRUE(model_.selection.peek());
  TranscriptSelection s = *model_.selection.peek();
  EXPECT_EQ(s.text, "world again");  // whole words: the clip holds whole words
  EXPECT_EQ(s.start_word, 2);
  EXPECT_EQ(s.end_word, 3);
  EXPECT_EQ(s.start_ms, 2000);
  EXPECT_EQ(s.end_ms, 3100);
  EXPECT_GT(s.bbox_bottom, s.bbox_top);
  EXPECT_GT(s.bbox_right, s.bbox_left);
  EXPECT_GT(s.viewport_h, 0.0f);

  // A selection outside the list clears the cell.
  select(".elsewhere", 0, ".elsewhere", 7);
  wait_for([&] { return !model_.selection.peek().has_value(); }, 5000);
  EXPECT_FALSE(model_.selection.peek());

  // The end falls on a word whose successor starts at a fraction: the page
  // sends it, the program counts it as missing.
  select("#w-0", 0, "#w-0", 5);
  wait_for([&] { return model_.selection.peek().has_value(); }, 5000);
  ASSERT_TRUE(model_.selection.peek());
  s = *model_.selection.peek();
  EXPECT_EQ(s.text, "Hello");
  EXPECT_EQ(s.start_word, 0);
  EXPECT_EQ(s.end_word, 0);
  EXPECT_EQ(s.start_ms, 1000);
  EXPECT_EQ(s.end_ms, -1);
}

// Where a pointer puts the ends of a range: in the space after a word, at a
// word's first letter, in text that is not a word. Only words the range holds
// a letter of count.
TEST_F(TranscriptSyncPage, TheWordsOfARangeAreThoseItHoldsALetterOf) {
  struct Case {
    const char *start_id;
    int start_offset;
    const char *end_id;
    int end_offset;
    std::int64_t first, last;
    const char* text;
  } cases[] = {
      {"#w-0", 5, "#w-1", 2, 1, 1, "big"},             // starts in the space after "Hello"
      {"#w-1", 0, "#w-3", 0, 1, 2, "big world"},       // ends before "again"
      {"#w-1", 3, "#w-2", 0, -1, -1, ""},              // only a space
      {".elsewhere", 3, "#w-1", 1, 0, 1, "Hello big"},  // starts outside the list
      {"#w-3", 2, "#w-3", 4, 3, 3, "again"},           // inside the last word
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start_id) + " " + std::to_string(c.start_offset) + " to " + c.end_id +
                 " " + std::to_string(c.end_offset));
    js("getSelection().removeAllRanges(); true");
    wait_for([&] { return !model_.selection.peek().has_value(); }, 5000);
    select(c.start_id, c.start_offset, c.end_id, c.end_offset);
    if (c.first < 0) {
      // Nothing to wait for: a few frames give the report time to arrive.
      js("window.__frames = 0; (function f() { if (++window.__frames < 4) requestAnimationFrame(f); })();"
         "true");
      wait_for([&] { return js("window.__frames") == Json(4); }, 5000);
      EXPECT_FALSE(model_.selection.peek());
      continue;
    }
    wait_for([&] { return model_.selection.peek().has_value(); }, 5000);
    ASSERT_TRUE(model_.selection.peek());
    EXPECT_EQ(model_.selection.peek()->start_word, c.first);
    EXPECT_EQ(model_.selection.peek()->end_word, c.last);
    EXPECT_EQ(model_.selection.peek()->text, c.text);
  }
}

// A pointer drag hides the last report and reports once, on release: the
// button would otherwise stand in the pointer's path with a count the
// selection is about to outgrow.
TEST_F(TranscriptSyncPage, ADragIsReportedWhenThePointerIsReleased) {
  const auto frames = [&] {
    js("window.__frames = 0; (function f() { if (++window.__frames < 4) requestAnimationFrame(f); })();"
       "true");
    wait_for([&] { return js("window.__frames") == Json(4); }, 5000);
  };
  const auto pointer = [&](const char* type, int button) {
    js(std::string("document.getElementById('w-1').dispatchEvent(new MouseEvent('") + type +
       "', {bubbles: true, button: " + std::to_string(button) + "})); true");
  };
  select("#w-0", 0, "#w-0", 3);
  wait_for([&] { return model_.selection.peek().has_value(); }, 5000);
  ASSERT_TRUE(model_.selection.peek());

  pointer("mousedown", 0);
  select("#w-1", 0, "#w-1", 2);
  wait_for([&] { return !model_.selection.peek().has_value(); }, 5000);
  EXPECT_FALSE(model_.selection.peek());  // the old passage is hidden
  select("#w-1", 0, "#w-2", 2);
  frames();
  EXPECT_FALSE(model_.selection.peek());  // and the growing one not shown yet

  pointer("mouseup", 2);  // another button's release ends nothing
  frames();
  EXPECT_FALSE(model_.selection.peek());
  pointer("mouseup", 0);
  wait_for([&] { return model_.selection.peek().has_value(); }, 5000);
  ASSERT_TRUE(model_.selection.peek());
  EXPECT_EQ(model_.selection.peek()->start_word, 1);
  EXPECT_EQ(model_.selection.peek()->end_word, 2);

  // A press that changes nothing (the floating button keeps the selection)
  // reports nothing new; the passage stays.
  pointer("mousedown", 0);
  pointer("mouseup", 0);
  frames();
  ASSERT_TRUE(model_.selection.peek());
  EXPECT_EQ(model_.selection.peek()->end_word, 2);
}

class WindowedTranscriptPage : public TranscriptSyncPage {
 protected:
  El view() override { return rx::component(WindowOfTranscript); }
  // A word of the transcript entering the page, as the window's next patch brings it.
  void enters(int word) {
    js("const s = document.createElement('span'); s.className = 'word'; s.id = 'w-" +
       std::to_string(word) + "'; s.dataset.s = '" + std::to_string(1000 + word * 500) +
       "'; s.textContent = 'late '; document.querySelector('.transcript-list').appendChild(s); true");
  }
};

// The spoken word and the search's current match are found among all the
// words; one that is not in the page is asked for, and marked and centred
// when it enters.
TEST_F(WindowedTranscriptPage, WordsOutsideThePageAreAskedForAndMarkedWhenTheyEnter) {
  Json starts = Json::array();
  for (int i = 0; i < 10; ++i) starts.push_back(1000 + i * 500);
  send({{"cmd", "words"}, {"s", starts}});
  model_.position.set(4.6);  // word 7
  wait_for([&] { return !model_.reveals.empty(); }, 5000);
  EXPECT_EQ(model_.reveals, (std::vector<std::size_t>{7}));
  EXPECT_EQ(state(), expected({}, {}, {}, "playback", 0));
  enters(7);
  expect_page("window.__scrolls", 1);
  EXPECT_EQ(state(), expected({"w-7"}, {}, {}, "playback", 1));
  EXPECT_EQ(js("window.__lastScroll"), "w-7 center auto");  // after the jump, no glide

  // The current match far below: matches in the page are marked at once.
  send({{"cmd", "search"}, {"matches", {1, 9}}, {"current", 1}});
  wait_for([&] { return model_.reveals.size() == 2; }, 5000);
  EXPECT_EQ(model_.reveals.back(), 9u);
  EXPECT_EQ(state(), expected({"w-7"}, {"w-1"}, {}, "search", 1));
  enters(9);
  expect_page("window.__scrolls", 2);
  EXPECT_EQ(state(), expected({"w-7"}, {"w-1", "w-9"}, {"w-9"}, "search", 2));

  // A word of the page is not asked for; the view gone, nothing is.
  send({{"cmd", "search"}, {"matches", {1, 9}}, {"current", 0}});
  expect_page("window.__scrolls", 3);
  send({{"cmd", "words"}, {"s", nullptr}});
  model_.position.set(5.6);  // word 9 of the old list; only 0 to 3, 7 and 9 are in the page
  expect_page("document.querySelector('.active') && document.querySelector('.active').id", "w-9");
  EXPECT_EQ(model_.reveals.size(), 2u);
}

class LongTranscriptPage : public TranscriptSyncPage {
 protected:
  El view() override { return rx::component(LongTranscriptInAFrame); }
};

// The spoken word moves its list to the middle, and only its list: the frame
// stays where the window shows it, whichever word plays.
TEST_F(LongTranscriptPage, TheSpokenWordScrollsItsListAndNeverThePage) {
  const std::string placed =
      "(() => { const list = document.querySelector('.transcript-list');"
      " const word = document.querySelector('.word.active');"
      " if (!word) return null;"
      " const l = list.getBoundingClientRect(), w = word.getBoundingClientRect();"
      " return [Math.round(list.scrollTop), Math.round(w.top + w.height / 2 - l.top - l.height / 2),"
      "         document.body.scrollTop, document.documentElement.scrollTop,"
      "         document.scrollingElement.scrollTop]; })()";
  // Words measured before the fonts arrive move when they do, after the list
  // was already centred on them.
  wait_for([&] {
    return js("document.fonts.status === 'loaded' && !!document.getElementById('w-399')") == Json(true);
  });
  Json last;
  for (int word : {250, 330, 120}) {
    SCOPED_TRACE(word);
    model_.position.set((1000 + word * 100 + 50) / 1000.0);
    // The smooth scroll settles with the word in the middle of the list.
    wait_for([&] {
      last = js(placed);
      return last.is_array() && last[0].get<int>() > 0 && std::abs(last[1].get<int>()) <= 12;
    });
    ASSERT_TRUE(last.is_array()) << last;
    EXPECT_GT(last[0].get<int>(), 0) << last;
    EXPECT_LE(std::abs(last[1].get<int>()), 12) << last;
    EXPECT_EQ(last[2], 0) << "body scrolled: " << last;
    EXPECT_EQ(last[3], 0) << "root scrolled: " << last;
    EXPECT_EQ(last[4], 0) << "page scrolled: " << last;
  }
  // Not even a script can move the page.
  js("document.body.scrollTop = 500; document.documentElement.scrollTop = 500;"
     "window.scrollTo(0, 500); true");
  EXPECT_EQ(js("[document.body.scrollTop, document.documentElement.scrollTop, window.scrollY]"),
            Json::array({0, 0, 0}));
}

}  // namespace
}  // namespace tv
