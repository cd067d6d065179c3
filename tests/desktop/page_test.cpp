/*
 * Checks that components mounted in a live page keep the DOM and the program's state in step, in
 * both directions. Tests change signals and read the page back through scripts, or raise DOM
 * events by script and wait for the handlers to record them. Scripts drain the loop before they
 * run, so a signal set just before one is already rendered when it reads; events travelling the
 * other way need an explicit wait. One test renders a second model headless as the reference, and
 * others exercise raw messages, a script channel and panel scrolling.
 */
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "base/log.h"
#include "page_fixture.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"

namespace tv::desktop::testing {
namespace {

using base::json::Json;
using rx::Cx;
using rx::El;
using rx::el;
using rx::Event;
using rx::Signal;

// Everything Table renders comes from these signals, so two Models given the same changes must
// give the same HTML. `clicks` is a plain vector: logging a click causes no render.
struct Model {
  Signal<std::vector<int>> rows{std::vector<int>{1, 2, 3, 4, 5}};
  Signal<std::string> title{"Rows & <things>"};
  Signal<bool> extra{false};
  Signal<std::string> text{"hello"};
  std::vector<std::string> clicks;
};
// Table gets its model as const, so its event handlers write through this pointer instead.
// Rendering reads `m`, which lets a second Model be rendered while events still go to the
// fixture's.
Model* g_model = nullptr;

El Table(Cx&, const Model* const& m) {
  std::vector<El> rows;
  for (int r : m->rows.read()) {
    auto id = std::to_string(r);
    // Raw markup inside a row: a clone's ids must skip over it.
    static rx::SharedText icon = rx::share_text("<svg><path d=\"M0 0\"></path></svg>");
    // Rows differ in class by parity and in their last text: empty up to 6, "late" from 7 on. A
    // row cloned from another must have both set anew, and an empty text must still take its place
    // among the children.
    rows.push_back(el("li")
                       .key(id)
                       .attr("data-id", id)
                       .cls(r % 2 ? "odd" : "even")
                       .children(el("i").inner_html(icon), el("span").text("row " + id),
                                 el("input").cls("row-input").attr("data-row", id),
                                 rx::text(r > 6 ? "late" : "")));
  }
  // The ">" has to come out raw inside a style element, while the title's "&" and "<" are escaped
  // as ordinary text.
  static rx::SharedText css = rx::share_text(".x > .y { color: red; }");
  return el("div").cls("table").children(
      rx::style_el(css), el("h1").attr("title", m->title.read()).text(m->title.read()),
      m->extra.read() ? rx::frag(el("p").text("one"), el("p").text("two\u00a0three"))
                      : rx::nothing(),
      el("ul").children_list(std::move(rows)),
      el("input")
          .cls("controlled")
          .value(m->text.read())
          .on("input", [](Event& e) { g_model->text.set(e.value); }),
      el("div")
          .cls("outer")
          .on("click", [](Event&) { g_model->clicks.push_back("outer"); })
          .children(el("button")
                        .cls("go")
                        .on("click", [](Event&) { g_model->clicks.push_back("go"); })
                        .text("Go"),
                    el("button")
                        .cls("stop")
                        .on("click",
                            [](Event& e) {
                              // Logged before the propagation stops, so the test sees that this
                              // handler ran and that "outer" did not.
                              g_model->clicks.push_back("stop");
                              e.stop_propagation();
                            })
                        .text("Stop"),
                    el("a")
                        .attr("href", "#nowhere")
                        .cls("link")
                        .on(
                            "click", [](Event&) { g_model->clicks.push_back("link"); },
                            rx::kPreventDefault)
                        .text("link")));
}

class PageDomTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // The base SetUp can skip or fail and still return here, with no host to mount on.
    if (IsSkipped() || HasFatalFailure()) return;
    g_model = &model_;
    host_->runtime().mount(rx::component(Table, static_cast<const Model*>(&model_)));
  }
  Model model_;
};

// The same component, the same changes: the page's DOM and the headless DOM
// are the same HTML at every step.
TEST_F(PageDomTest, ThePagesDomMatchesTheHeadlessHosts) {
  Model twin;
  std::string headless_html;
  {
    rx::headless::HeadlessHost headless;
    // Applies one change to both models, then compares. settle() brings the headless side up to
    // date, and the script behind page_html() drains the page's loop first, so neither side is
    // read half rendered.
    auto step = [&](const std::function<void(Model&)>& change) {
      change(model_);
      change(twin);
      headless.settle();
      // The headless host runs its own loop; the page's runs here.
      EXPECT_EQ(page_html(), headless.html());
    };
    // Mount the twin headless; the loop switch back to GLib comes with the
    // headless host's end, so settle it explicitly in each step.
    headless.mount(rx::component(Table, static_cast<const Model*>(&twin)));
    EXPECT_EQ(page_html(), headless.html());
    // A pure reorder: the same five keys, so rows move and none is added or removed.
    step([](Model& m) { m.rows.set({5, 3, 1, 2, 4}); });
    step([](Model& m) { m.extra.set(true); });
    // Quotes need escaping in the attribute but not in the text, and the title is shown as both.
    step([](Model& m) { m.title.set("\"quoted\" & more"); });
    // Row 3 is kept, four rows go and 7 arrives ahead of it, the first row with "late" text.
    step([](Model& m) { m.rows.set({7, 3}); });
    // New rows after the first of their shape are clones of a template.
    step([](Model& m) { m.rows.set({7, 3, 8, 9, 10, 11}); });
    step([](Model& m) { m.rows.set({11, 7, 9}); });
    step([](Model& m) { m.extra.set(false); });
    // Emptying the list must leave the bare `ul`, with nothing of the rows behind.
    step([](Model& m) { m.rows.set({}); });
    headless_html = headless.html();
  }
}

TEST_F(PageDomTest, ClicksBubbleStopAndPreventDefaultInTheRealPage) {
  // A page-side listener after ours sees whether the default was prevented.
  js("window.__prevented = null; document.addEventListener('click', e => { window.__prevented = "
     "e.defaultPrevented; });");
  // Both handlers log, the button's first and then its container's, so the wait is for two
  // entries.
  js("document.querySelector('button.go').click(); 0");
  ASSERT_TRUE(wait_for([&] { return model_.clicks.size() == 2; }));
  EXPECT_EQ(model_.clicks, (std::vector<std::string>{"go", "outer"}));
  EXPECT_EQ(js("window.__prevented"), Json(false));

  model_.clicks.clear();
  js("document.querySelector('button.stop').click(); 0");
  ASSERT_TRUE(wait_for([&] { return !model_.clicks.empty(); }));
  // The wait ended at the first entry; this gives an "outer" that wrongly bubbled the time to be
  // logged.
  drain();
  EXPECT_EQ(model_.clicks, std::vector<std::string>{"stop"});

  model_.clicks.clear();
  js("document.querySelector('a.link').click(); 0");
  ASSERT_TRUE(wait_for([&] { return model_.clicks.size() == 2; }));
  EXPECT_EQ(js("window.__prevented"), Json(true));
  // Had the link's default action run, the hash would be "#nowhere".
  EXPECT_EQ(js("location.hash"), Json(""));
}

TEST_F(PageDomTest, FocusAndCaretSurviveAKeyedReorder) {
  // The selection 2 to 4 lies inside the text, so it differs from a caret reset to either end.
  js("const i = document.querySelector('input[data-row=\"2\"]'); i.focus(); i.value = 'abcdef'; "
     "i.setSelectionRange(2, 4); 0");
  // Reversing moves row 2 from second to fourth place. Taking a focused element out of the
  // document loses its focus, so the reorder must keep or restore it.
  model_.rows.set({5, 4, 3, 2, 1});
  auto state =
      js("const a = document.activeElement; "
         "[a.dataset.row, a.selectionStart, a.selectionEnd, a.value, "
         "[...document.querySelectorAll('li')].map(l => l.dataset.id).join(',')]");
  EXPECT_EQ(state, (Json{"2", 2, 4, "abcdef", "5,4,3,2,1"}));
}

TEST_F(PageDomTest, AControlledInputKeepsItsCaretWhileTheProgramReRenders) {
  // Typing in the middle: the value changes, the input event reaches the
  // program, which sets the signal and renders.
  js("const i = document.querySelector('input.controlled'); i.focus(); i.setSelectionRange(2, 2); "
     "i.setRangeText('XY', 2, 2, 'end'); i.dispatchEvent(new Event('input', {bubbles: true})); 0");
  // setRangeText fires no input event, which is why the script dispatches one. "XY" put in at 2
  // turns "hello" into "heXYllo" and leaves the caret at 4.
  ASSERT_TRUE(wait_for([&] { return model_.text.peek() == "heXYllo"; }));
  // Another signal changes, so Table renders again with the input's value unchanged. A caret
  // thrown to the end would read 7 instead of 4.
  model_.title.set("re-render");
  auto caret =
      js("const i = document.querySelector('input.controlled'); [i.value, i.selectionStart]");
  EXPECT_EQ(caret, (Json{"heXYllo", 4}));
  // A value set by the program, unlike the one typed, has to replace what the input shows.
  model_.text.set("program");
  EXPECT_EQ(js("document.querySelector('input.controlled').value"), Json("program"));
}

TEST_F(PageDomTest, UntrustedPageMessagesAreDroppedAndThePageLivesOn) {
  testsupport::DiagCapture diag;
  // In turn: text that is not JSON, an unknown kind, an event for an id nobody has, an id of the
  // wrong type, 3 << 20 = 3145728 open brackets, and a number instead of text.
  js("const h = window.webkit.messageHandlers.tv;"
     "h.postMessage('junk'); h.postMessage(JSON.stringify({kind: 'nope'}));"
     "h.postMessage(JSON.stringify({kind: '__ev', id: 99999, type: 'click'}));"
     "h.postMessage(JSON.stringify({kind: '__ev', id: 'x'}));"
     "h.postMessage('['.repeat(3 << 20)); h.postMessage(42); 0");
  // Waits for the reports on the last two messages, the oversized one and the number; the earlier
  // ones are looked up afterwards.
  ASSERT_TRUE(
      wait_for([&] { return diag.contains("bytes dropped") && diag.contains("non-text"); }));
  EXPECT_TRUE(diag.contains("unknown kind \"nope\""));
  EXPECT_TRUE(diag.contains("no longer exists"));
  // One row in place of five shows that patches still get through after the bad messages.
  model_.rows.set({9});
  EXPECT_EQ(js("document.querySelectorAll('li').length"), Json(1));
}

// Scripts with a channel in the real engine.
struct EvalProbe {
  std::vector<Json> got;
  bool ended = false;
};
EvalProbe* g_eval = nullptr;

El Asker(Cx& cx) {
  // Run once per component, so a later render would not open a second channel.
  cx.once([&cx] {
    auto ch = cx.eval(
        "send(document.getElementById('tv-root') !== null); "
        "const v = await recv(); send(v.n * 2); send('"
        "done"
        "');");
    // The handle is a parameter so that it lives in the coroutine's frame across each await.
    cx.spawn([](rx::EvalHandle ch) -> rx::Task<void> {
      while (auto m = co_await ch.recv()) {
        g_eval->got.push_back(*m);
        // Just the first message is answered. The page sends true, gets n = 21, sends back 42 and
        // then "done"; when its script ends, recv() yields nothing and the loop stops.
        if (g_eval->got.size() == 1) ch.send(Json{{"n", 21}});
      }
      g_eval->ended = true;
    }(ch));
    return 0;
  });
  return el("div").text("asker");
}

TEST_F(PageTest, TheEvalChannelRoundTripsAndClosesInTheRealPage) {
  EvalProbe probe;
  g_eval = &probe;
  host_->runtime().mount(rx::component(Asker));
  ASSERT_TRUE(wait_for([&] { return probe.ended; }));
  EXPECT_EQ(probe.got, (std::vector<Json>{true, 42, "done"}));
}

// With no GPU a panel scrolled as a layer of its own made every composite
// of the page about three times dearer (a whole core while a video played
// beside the transcript). Panels are painted and scrolled with the page, and
// they still scroll.
TEST_F(PageTest, ScrollPanelsArePaintedWithThePageAndStillScroll) {
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(host_->widget()));
  WebKitFeatureList* all = webkit_settings_get_all_features();
  // Without this flag, an engine that lacks the feature would pass the loop with nothing checked.
  bool found = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(all, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "AsyncOverflowScrolling") != 0) continue;
    found = true;
    EXPECT_FALSE(webkit_settings_get_feature_enabled(settings, feature));
  }
  // Features are borrowed from the list, so it is released after the loop is finished with them.
  webkit_feature_list_unref(all);
  EXPECT_TRUE(found) << "the engine no longer names the switch: check what scrolls panels now";
  // Content of 1000px in a 100px box can scroll up to 900, so 300 is not clamped. The position is
  // read before the panel is removed, as a detached element has none.
  EXPECT_EQ(js("const p = document.createElement('div');"
               "p.style.cssText = 'overflow-y:auto;height:100px;width:100px';"
               "p.innerHTML = '<div style=\\'height:1000px\\'></div>';"
               "document.body.appendChild(p); p.scrollTo({top: 300}); const top = p.scrollTop; p.remove(); top"),
            Json(300));
}

}  // namespace
}  // namespace tv::desktop::testing
