// The primitives screens build on: handles, lazy state, effects with
// cleanups, derived values, class lists, bound inputs, refs, portals,
// document events and the data events carry.
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"

namespace tv::rx {
namespace {

using base::json::Json;
using headless::HeadlessHost;

// Shared between a test and its components, which are plain functions without captures. A test
// whose components write here must set g_log before mounting, and declares its Log before the host
// so that the Log is destroyed after it.
struct Log {
  std::vector<std::string> lines;
  int made = 0;
  int computed = 0;
};
Log* g_log = nullptr;
// Saver stores its handle here on each render so that the test can go on using it after the
// component is gone.
Handle g_kept;

// A handle outlives its component harmlessly; lazy state is made once.
El Saver(Cx& cx) {
  auto count = cx.signal<int>([] {
    ++g_log->made;
    return 41;
  });
  auto self = cx.handle();
  g_kept = self;
  return el("button").text(std::to_string(count.read())).on("click", [self, count](Event&) {
    // The signal is passed as a parameter, not captured: parameters are copied into the
    // coroutine's frame, while captures live in the lambda object, a temporary that is gone when
    // the sleep ends.
    self.spawn([](Signal<int> c) -> Task<void> {
      co_await sleep_ms(100);
      c.set(c.peek() + 1);
    }(count));
  });
}

// The holder reads show in its own render, so setting it to false replaces Saver with nothing and
// unmounts it.
El SaverHolder(Cx&, const Signal<bool>& show) {
  return el("div").child(show.read() ? component(Saver, "Saver") : nothing());
}

TEST(Handle, SpawnsWhileMountedAndDropsEverythingAfter) {
  Log log;
  g_log = &log;
  Signal<bool> show(true);
  HeadlessHost host;
  host.mount(component(SaverHolder, show, "SaverHolder"));
  host.click(host.get("button"));
  host.advance(100);
  EXPECT_EQ(host.html(), "<div><button>42</button></div>");
  // Time does not advance between these clicks and the unmount, so two tasks are still in their
  // 100 ms sleep when their component goes.
  host.click(host.get("button"));
  host.click(host.get("button"));
  EXPECT_EQ(log.made, 1);  // the initial value was made on the first render only

  // The test takes its own copy and empties the global, so no handle stays behind in it after the
  // test.
  Handle kept = g_kept;
  g_kept = Handle();
  EXPECT_TRUE(kept.mounted());
  show.set(false);
  host.settle();
  EXPECT_FALSE(kept.mounted());
  // If this body ran, it would log "ran"; the empty log checked below shows that spawning through
  // a handle whose component is gone drops the task.
  kept.spawn([]() -> Task<void> {
    g_log->lines.push_back("ran");
    co_return;
  }());
  EXPECT_FALSE(kept.eval("send(1);").open());
  kept.run_script("noop();");
  // Far past the 100 ms the two pending tasks were waiting for, so they would have resumed by now
  // had they survived.
  host.advance(1000);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(host.html(), "<div></div>");
}

// ---------------------------------------------------------------------------

El Watcher(Cx& cx, const Signal<int>& n) {
  // The cleanup captures v by value, so it reports the value its own run saw: after n goes from 1
  // to 2 it still logs "clean 1".
  cx.effect([n] {
    int v = n.read();
    g_log->lines.push_back("run " + std::to_string(v));
    return [v] { g_log->lines.push_back("clean " + std::to_string(v)); };
  });
  // Without a dependency argument the memo follows the signals its function reads, here n alone.
  // The clicks that change other render the component again but leave the memo as it is.
  const int& doubled = cx.memo([n] {
    ++g_log->computed;
    return n.read() * 2;
  });
  auto other = cx.signal<int>(0);
  // With n at 1, doubled is 2 and 2 % 4 is not 0, so "even" is left out; with n at 2, doubled is 4
  // and it appears. The empty name adds nothing, not even a space, though its flag is true.
  return el("p")
      .cls(classes({{"watch", true}, {"even", doubled % 4 == 0}, {"", true}}))
      .text(std::to_string(doubled) + "/" + std::to_string(other.read()))
      .on("click", [other](Event&) { other.set(other.peek() + 1); });
}

TEST(EffectsAndMemos, CleanupsRunBeforeTheNextRunAndAtUnmountMemosOnlyWhenStale) {
  Log log;
  g_log = &log;
  Signal<int> n(1);
  HeadlessHost host;
  host.mount(component(Watcher, n, "Watcher"));
  EXPECT_EQ(host.html(), "<p class=\"watch\">2/0</p>");
  host.click(host.get("p"));  // a render that changes nothing the memo read
  EXPECT_EQ(host.html(), "<p class=\"watch\">2/1</p>");
  EXPECT_EQ(log.computed, 1);
  n.set(2);
  host.settle();
  EXPECT_EQ(host.html(), "<p class=\"watch even\">4/1</p>");
  EXPECT_EQ(log.computed, 2);
  host.runtime().unmount_all();
  // The click's render adds no line, since the effect did not read other. "clean 1" must come
  // before "run 2", and "clean 2" comes from the unmount.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"run 1", "clean 1", "run 2", "clean 2"}));
}

El Shout(Cx& cx, const std::string& word) {
  auto clicks = cx.signal<int>(0);
  // word is a plain value, not a signal, so the memo could not notice a change by tracking reads;
  // it compares the dependency passed to it instead.
  const std::string& loud = cx.memo(word, [&word] {
    ++g_log->computed;
    std::string out = word;
    // std::toupper is undefined for negative values other than EOF, and a plain char may be
    // negative, hence the cast through unsigned char.
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  });
  return el("b").text(loud + std::to_string(clicks.read())).on("click", [clicks](Event&) {
    clicks.set(clicks.peek() + 1);
  });
}

// Reading the signal here turns a change into a new argument for Shout. The component itself stays
// mounted, which is why its click count survives in "HO1".
El ShoutHolder(Cx&, const Signal<std::string>& word) {
  return component(Shout, word.read(), "Shout");
}

TEST(EffectsAndMemos, AMemoWithDepsIsComputedAgainOnlyWhenTheyDiffer) {
  Log log;
  g_log = &log;
  Signal<std::string> word("hey");
  HeadlessHost host;
  host.mount(component(ShoutHolder, word, "ShoutHolder"));
  host.click(host.get("b"));
  EXPECT_EQ(host.html(), "<b>HEY1</b>");
  EXPECT_EQ(log.computed, 1);
  word.set("ho");
  host.settle();
  EXPECT_EQ(host.html(), "<b>HO1</b>");
  EXPECT_EQ(log.computed, 2);
}

El Bound(Cx& cx) {
  auto name = cx.signal<std::string>("ann");
  auto ok = cx.signal<bool>(false);
  return el("form").children(el("input").cls("name").bind_value(name),
                             el("input").cls("ok").attr("type", "checkbox").bind_checked(ok),
                             el("output").text(name.read() + (ok.read() ? " yes" : " no")));
}

TEST(BoundInputs, AnInputAndACheckboxWriteTheirSignals) {
  HeadlessHost host;
  host.mount(component(Bound, "Bound"));
  EXPECT_EQ(host.get(".name")->value, "ann");
  // The output's text is built from the two signals, so "bob yes" can appear only if both inputs
  // wrote to them and the form rendered again.
  host.input(host.get(".name"), "bob");
  host.click(host.get(".ok"));
  EXPECT_EQ(headless::text_content(host.get("output")), "bob yes");
}

// ---------------------------------------------------------------------------

El Measured(Cx& cx) {
  auto box = cx.ref();
  auto out = cx.signal<std::string>("");
  auto self = cx.handle();
  return el("div").children(
      el("input").cls("target").ref(box),
      el("button").cls("measure").text(out.read()).on("click", [box, out, self](Event&) {
        box.focus();
        self.spawn([](Ref box, Signal<std::string> out) -> Task<void> {
          // The rectangle arrives asynchronously and may be absent, in which case the button shows
          // "none". The cast drops any fraction of the width.
          auto r = co_await box.rect();
          out.set(r ? std::to_string(static_cast<int>(r->width)) : "none");
        }(box, out));
      }));
}

TEST(Refs, ARefFocusesAndMeasuresItsElement) {
  HeadlessHost host;
  host.mount(component(Measured, "Measured"));
  host.set_rect(host.get(".target"), 10, 20, 300, 40);
  host.click(host.get(".measure"));
  EXPECT_EQ(host.dom().focused(), host.get(".target"));
  EXPECT_EQ(headless::text_content(host.get(".measure")), "300");
}

// ---------------------------------------------------------------------------

struct Theme {
  std::string name;
};

// The theme is provided by Owner, outside the portal; "dark" in the button shows that lookup
// follows the component tree, not the place in the page. Without a provider the pointer is null.
El InPortal(Cx& cx) {
  const Theme* t = cx.consume<Theme>();
  cx.on_unmount([] { g_log->lines.push_back("portal content unmounted"); });
  return el("button").cls("in-portal").text(t ? t->name : "none");
}

// The portal sits between two paragraphs so that the section's markup shows it leaves nothing at
// its place there.
El Owner(Cx& cx, const Signal<bool>& open) {
  cx.provide(Theme{"dark"});
  return el("section")
      .cls("owner")
      .on("click", [](Event& e) { g_log->lines.push_back("owner saw " + e.type); })
      .children(el("p").text("content"),
                open.read() ? portal_of(el("div").cls("modal").child(component(InPortal, "InPortal")))
                            : nothing(),
                el("p").text("after"));
}

TEST(Portals, ContentRendersInTheLayerAndStaysInItsOwnersTree) {
  Log log;
  g_log = &log;
  Signal<bool> open(true);
  HeadlessHost host;
  host.mount(component(Owner, open, "Owner"));
  EXPECT_EQ(host.html(), "<section class=\"owner\"><p>content</p><p>after</p></section>");
  EXPECT_EQ(host.layer_html(), "<div class=\"modal\"><button class=\"in-portal\">dark</button></div>");
  host.click(host.get(".in-portal"));  // reaches the owner's handler
  EXPECT_EQ(log.lines, std::vector<std::string>{"owner saw click"});
  open.set(false);
  host.settle();
  EXPECT_EQ(host.layer_html(), "");
  EXPECT_EQ(log.lines.back(), "portal content unmounted");
  // Opened again so that unmount_all has portal content to clear from the layer.
  open.set(true);
  host.settle();
  host.runtime().unmount_all();  // clearing the page clears the layer too
  EXPECT_EQ(host.layer_html(), "");
  EXPECT_TRUE(host.faults().empty()) << ::testing::PrintToString(host.faults());
}

// ---------------------------------------------------------------------------

El Shortcuts(Cx& cx) {
  auto last = cx.signal<std::string>("");
  cx.on_document(
      "keydown",
      [last](Event& e) { last.set(e.key + (e.ctrl ? "+ctrl" : "")); }, kPreventDefault);
  cx.on_document("paste", [last](Event& e) {
    // An empty text leaves two spaces before the first file name, as the expected strings below
    // show.
    std::string what = "paste " + e.text;
    for (const auto& f : e.files)
      what += " " + f.name + ":" + (f.refused ? "refused" : std::to_string(f.bytes ? f.bytes->size() : 0));
    last.set(what);
  });
  return el("p").text(last.read());
}

El ShortcutHolder(Cx&, const Signal<bool>& show) {
  return show.read() ? component(Shortcuts, "Shortcuts") : nothing();
}

TEST(DocumentEvents, ListenersComeAndGoWithTheirComponentAndCarryFiles) {
  Signal<bool> show(true);
  HeadlessHost host;
  host.mount(component(ShortcutHolder, show, "ShortcutHolder"));
  EXPECT_EQ(host.dom().document_listeners.at("keydown"), kPreventDefault);
  host.document_event("keydown", Json{{"key", "s"}, {"ctrl", true}});
  EXPECT_EQ(host.html(), "<p>s+ctrl</p>");

  std::string image(1'500'000, 'x');
  Json files = Json::array({host.send_file("shot.png", "image/png", image),
                            host.send_file("notes.txt", "text/plain", "abc")});
  // The text file shows 0 although its content is three bytes long: its name arrives, but no bytes
  // come with it.
  host.document_event("paste", Json{{"text", "hi"}, {"files", files}});
  EXPECT_EQ(host.html(), "<p>paste hi shot.png:1500000 notes.txt:0</p>");

  // The engine gives a paste no image files: the clipboard's image is read
  // by the host and added.
  host.clipboard_image = std::string("\x89PNG fake", 9);
  // The event names no files. The nine bytes set above, 0x89 and the eight characters of "PNG
  // fake", arrive as clipboard.png.
  host.document_event("paste", Json{{"text", ""}});
  EXPECT_EQ(host.html(), "<p>paste  clipboard.png:9</p>");

  show.set(false);
  host.settle();
  EXPECT_TRUE(host.dom().document_listeners.empty());
  EXPECT_FALSE(host.document_event("keydown", Json{{"key", "s"}}));
}

TEST(DocumentEvents, AnImageOverTheLimitIsRefusedWithADiagnostic) {
  testsupport::DiagCapture diag;
  Signal<bool> show(true);
  HeadlessHost host;
  host.mount(component(ShortcutHolder, show, "ShortcutHolder"));
  // One byte over the limit of 41943040, which gives the 41943041 in the diagnostic.
  std::string big(kMaxImageBytes + 1, 'x');
  Json entry = host.send_file("huge.png", "image/png", big);
  host.document_event("paste", Json{{"files", Json::array({entry})}});
  EXPECT_EQ(host.html(), "<p>paste  huge.png:refused</p>");
  EXPECT_TRUE(diag.contains("image \"huge.png\" of 41943041 bytes refused"));

  // A page that sends the pieces anyway is cut off at the limit.
  std::string piece = base::base64_encode(std::string(384 * 1024, 'y'));
  // 120 pieces of 393216 bytes make 47185920; the limit is passed during the 107th, so the
  // transfer is refused before the loop ends.
  for (int i = 0; i < 120; ++i)
    host.runtime().deliver(Json{{"kind", "__file"}, {"fid", 77}, {"data", piece}}.dump());
  // The entry claims a size of 1, yet the file is refused: the bytes delivered under fid 77 count,
  // not the declared size.
  host.document_event("paste", Json{{"files", Json::array({Json{{"name", "sneaky.png"},
                                                                  {"type", "image/png"},
                                                                  {"size", 1},
                                                                  {"fid", 77}}})}});
  EXPECT_EQ(host.html(), "<p>paste  sneaky.png:refused</p>");
  EXPECT_TRUE(diag.contains("file transfer 77 refused: larger than 41943040 bytes"));
}

El Pointer(Cx& cx) {
  auto got = cx.signal<std::string>("");
  return el("div").cls("track").children(el("span").cls("knob").text(got.read())).on("wheel", [got](Event& e) {
    got.set(std::to_string(static_cast<int>(e.local_x)) + "," + std::to_string(e.buttons) + "," +
            std::to_string(static_cast<int>(e.delta_y)));
  });
}

TEST(EventData, PositionsRelativeToTheListeningElementButtonsAndWheelDeltas) {
  HeadlessHost host;
  host.mount(component(Pointer, "Pointer"));
  int track = host.get(".track")->id;
  // The event hits the knob while the listener is on the track around it. The track's left edge,
  // 100, comes in rects under its id, so local_x is 130 - 100 = 30, measured from the track.
  host.dispatch(host.get(".knob"), "wheel",
                Json{{"x", 130},
                     {"y", 5},
                     {"buttons", 1},
                     {"dy", -120},
                     {"rects", Json{{std::to_string(track), Json::array({100, 0})}}}});
  EXPECT_EQ(headless::text_content(host.get(".knob")), "30,1,-120");
}

}  // namespace
}  // namespace tv::rx
