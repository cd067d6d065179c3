// The root's receivers headless (what each message does, how a broken channel
// ends), and the scripts themselves in a real WebKitGTK page: the key table,
// the Escape cascade and the typing defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_fixture.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"
#include "ui/root/fake_root_sources.h"
#include "ui/root/page_scripts.h"
#include "ui/root/root_cells.h"

namespace tv {
namespace {

using base::json::Json;

// Set by the render of Scripted and read by c() in both fixtures, so a test may call c() only
// after it has mounted the component.
RootCells* g_script_cells = nullptr;
// Read at the moment the session source is called, not when the sources are built. A test that
// wants a signed-out root sets it before mounting; TearDown of the receivers fixture puts it back
// to true for the tests that follow.
bool g_signed_in = true;

// The fake sources with just the session replaced, so a test can choose between signed in and
// signed out while the other sources stay as the fake ones give them.
RootCellSources sources() {
  RootCellSources s = fake_root_sources();
  s.session = [] {
    return g_signed_in ? std::optional<Session>(Session{"d", "r", {}, {}, {}}) : std::nullopt;
  };
  return s;
}

// The smallest root that carries the page scripts. Its three children are the targets the key
// tests need: a text input and an editable block, where typing must win over shortcuts, and a
// paragraph whose words can be selected.
rx::El Scripted(rx::Cx& cx) {
  RootCells& c = use_root_cells(cx, sources());
  g_script_cells = &c;
  use_root_page_scripts(cx, c);
  return rx::el("div").children(
      rx::el("input").id("search").attr("type", "text"),
      rx::el("div").id("editable").attr("contenteditable", "true"),
      rx::el("p").id("para").text("Some words to select"));
}

OpenVideo script_video() {
  return OpenVideo{"/w/v.mp4", "/videos/x"};
}
OpenClip some_clip() { return OpenClip{"/w/v.mp4", Clip{}}; }

class RootReceiversTest : public ::testing::Test {
 protected:
  void TearDown() override {
    host_.runtime().unmount_all();
    g_signed_in = true;
  }
  RootCells& c() { return *g_script_cells; }
  // Finds an installed script by a piece of its source, since the ids alone do not tell which
  // script is which. The result 0 means that no source contains the piece.
  int eval_of(const char* needle) {
    for (int id : host_.eval_ids())
      if (host_.eval_source(id).find(needle) != std::string::npos) return id;
    return 0;
  }
  testsupport::DiagCapture diag_;
  rx::headless::HeadlessHost host_;
};

// Opens everything at once and then sends one Escape at a time. A single dispatch closes one level
// and leaves the lower ones open, so the order of the expectations is the order of the cascade:
// search query, selections, metadata page, preferences, clip, video.
TEST_F(RootReceiversTest, EscapeClosesTheFirstOpenThingInOrder) {
  host_.mount(rx::component(Scripted, "Scripted"));
  // Each step: what is open, then what one Escape leaves.
  c().transcript_search_query.set("word");
  // The match index belongs to the query: the first Escape must bring it back to 0 together with
  // the text, or the next search would start at the fourth match.
  c().transcript_search_match.set(3);
  c().open_video.set(script_video());
  c().current_view.set(view::kMetadata);
  c().preferences_open.set(true);
  c().open_clip.set(some_clip());
  c().video_selection.set({"v1"});
  c().clip_selection.set({"c1"});
  c().clip_selection_anchor.set("c1");

  dispatch_escape(c());
  EXPECT_EQ(c().transcript_search_query.peek(), "");
  EXPECT_EQ(c().transcript_search_match.peek(), 0u);
  EXPECT_FALSE(c().clip_selection.peek().empty()) << "only the query went";

  dispatch_escape(c());
  // Clip and video selections are one level of the cascade, so a single Escape empties both.
  EXPECT_TRUE(c().clip_selection.peek().empty());
  EXPECT_TRUE(c().video_selection.peek().empty());
  EXPECT_EQ(c().clip_selection_anchor.peek(), "c1") << "anchors stay";

  dispatch_escape(c());
  EXPECT_EQ(c().current_view.peek(), view::kTranscript) << "metadata page back to its transcript";

  // Read before the last three closes, so a claim or release made while closing the preferences,
  // the clip or the video would show as a changed epoch.
  const std::uint64_t epoch = c().PLAYBACK_EPOCH.peek();
  dispatch_escape(c());
  EXPECT_FALSE(c().preferences_open.peek());
  EXPECT_TRUE(c().open_clip.peek());
  dispatch_escape(c());
  EXPECT_FALSE(c().open_clip.peek());
  EXPECT_TRUE(c().open_video.peek());
  // Closing the video also leaves its transcript page, because that page has nothing to show
  // without an open video; the view becomes the video list.
  dispatch_escape(c());
  EXPECT_FALSE(c().open_video.peek());
  EXPECT_EQ(c().current_view.peek(), view::kVideos);
  EXPECT_EQ(c().PLAYBACK_EPOCH.peek(), epoch) << "Escape never touches playback";

  dispatch_escape(c());  // nothing open: nothing changes
  EXPECT_EQ(c().current_view.peek(), view::kVideos);
}

// Image detail, speaker rename and checked paragraphs rank above the selections. For each of them
// an image selection is open as well, and one Escape must close the page state and leave the
// selection as it was.
TEST_F(RootReceiversTest, EscapeClosesPageStateBeforeTheSelections) {
  host_.mount(rx::component(Scripted, "Scripted"));
  const struct {
    const char* what;
    std::function<void(RootCells&)> open;
    std::function<bool(RootCells&)> closed;
  } cases[] = {
      {"image detail", [](RootCells& c) { c.image_detail_open.set("a.png"); },
       [](RootCells& c) { return !c.image_detail_open.peek(); }},
      {"speaker rename", [](RootCells& c) { c.speaker_rename.set("A"); },
       [](RootCells& c) { return !c.speaker_rename.peek(); }},
      {"checked paragraphs", [](RootCells& c) { c.transcript_checked.set({1, 2}); },
       [](RootCells& c) { return c.transcript_checked.peek().empty(); }},
  };
  // The cases run on the same cells. Each one ends with its own state closed, so the next case
  // again has exactly one page state above the selection.
  for (const auto& k : cases) {
    c().image_selection.set({"i"});
    k.open(c());
    dispatch_escape(c());
    EXPECT_TRUE(k.closed(c())) << k.what;
    EXPECT_FALSE(c().image_selection.peek().empty()) << k.what;
  }
}

// Sends messages as the page scripts would and reads the cells, then breaks two receivers in
// different ways: one gets a value of the wrong type, the other loses its channel.
TEST_F(RootReceiversTest, MessagesActAndABrokenChannelSaysSoOnce) {
  host_.mount(rx::component(Scripted, "Scripted"));
  // Signed in, the root installs four scripts. Signed out it installs three, the one for the view
  // shortcuts being left out.
  ASSERT_EQ(host_.eval_ids().size(), 4u);
  const int prefs = eval_of("open-prefs");
  const int nav = eval_of("go-library");
  const int esc = eval_of("BACKDROP_LEVELS");
  c().open_clip.set(some_clip());
  // The rows share one view cell, so their order matters. After "go-posts" the view is 10, and the
  // last two messages, an unknown name and a known one in capitals, must leave it at 10.
  const struct {
    int eval;
    const char* message;
    AppView view;
  } nav_cases[] = {{nav, "go-library", 1}, {nav, "go-clips", 7}, {nav, "go-imports", 8},
                   {nav, "go-posts", 10},  {nav, "go-home", 10}, {nav, "GO-LIBRARY", 10}};
  for (const auto& k : nav_cases) {
    host_.eval_send(k.eval, Json(k.message));
    // A sent message is handled by the receiver on the loop, so the cell is read after the loop
    // has settled.
    host_.settle();
    EXPECT_EQ(c().current_view.peek(), k.view) << k.message;
  }
  EXPECT_TRUE(c().open_clip.peek()) << "a view shortcut leaves the clip open";

  host_.eval_send(prefs, Json("open-prefs"));
  host_.settle();
  EXPECT_TRUE(c().preferences_open.peek());
  // The clip is still open here too. Preferences rank above it in the cascade, so this one message
  // closes the preferences.
  host_.eval_send(esc, Json("escape"));
  host_.settle();
  EXPECT_FALSE(c().preferences_open.peek());

  // A non-string ends the receiver; what follows is never read.
  host_.eval_send(prefs, Json{{"kind", "open-prefs"}});
  // This message is well formed, and the preferences are closed at this point. They stay closed
  // because the receiver has already stopped reading.
  host_.eval_send(prefs, Json("open-prefs"));
  host_.settle();
  EXPECT_FALSE(c().preferences_open.peek());
  EXPECT_TRUE(diag_.contains("[shell] prefs recv err: not a string"));
  // A closed channel: one line, once.
  host_.eval_finish(esc);
  host_.settle();
  // Sent into the finished channel to show that it neither acts nor logs a second line.
  host_.eval_send(esc, Json("escape"));
  host_.settle();
  int lines = 0;
  // Each comparison adds 1 for a line that holds the text and 0 for others, so the sum counts how
  // often the error was logged.
  for (const auto& l : diag_.lines()) lines += l.find("[shell] esc recv err: channel closed") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

// Whether the view shortcuts are installed depends on the session at the first render. A session
// that arrives later does not add the script, so the count stays at three.
TEST_F(RootReceiversTest, SignedOutAtTheFirstRenderInstallsNoViewShortcuts) {
  g_signed_in = false;
  host_.mount(rx::component(Scripted, "Scripted"));
  EXPECT_EQ(host_.eval_ids().size(), 3u);
  EXPECT_EQ(eval_of("go-library"), 0);
  c().session.set(Session{"d", "r", {}, {}, {}});
  host_.settle();
  EXPECT_EQ(host_.eval_ids().size(), 3u) << "decided once";
}

// ---- The scripts in a real page --------------------------------------------

class RootScriptsPageTest : public desktop::testing::PageTest {
 protected:
  // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
  // checked here before host_ is used.
  void SetUp() override {
    PageTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    host_->runtime().mount(rx::component(Scripted, "Scripted"));
    // The paragraph is the last child of the component, so once it is in the document the input
    // and the editable block are there as well.
    ASSERT_TRUE(wait_for([&] { return js("!!document.getElementById('para')") == Json(true); }));
    drain();
  }
  // A keydown dispatched at `target` (a page expression); true when the
  // page's default action was prevented.
  bool key(const std::string& target, const std::string& k, bool ctrl = false, bool meta = false,
           bool shift = false) {
    // The key goes through a JSON dump, which yields a quoted and escaped JavaScript string. The
    // event must bubble, or listeners further up the tree would not see it, and must be
    // cancelable, or defaultPrevented would stay false whatever a script did.
    const Json prevented =
        js("(() => { const e = new KeyboardEvent('keydown', {key: " + Json(k).dump() +
           ", ctrlKey: " + (ctrl ? "true" : "false") + ", metaKey: " + (meta ? "true" : "false") +
           ", shiftKey: " + (shift ? "true" : "false") +
           ", bubbles: true, cancelable: true}); (" + target +
           ").dispatchEvent(e); return e.defaultPrevented; })()");
    drain();
    // The returned flag is known as soon as the dispatch ends. Changes to the cells come later, as
    // messages from the page to the program.
    return prevented == Json(true);
  }
  RootCells& c() { return *g_script_cells; }
};

// Each row starts from Today with the preferences closed, so 9 in the view column means that no
// view key was taken. The comma opens the preferences with Ctrl or Meta, while the view letters
// need Ctrl without Shift; in the input and the editable block neither kind acts.
TEST_F(RootScriptsPageTest, KeyTable) {
  const std::string body = "document.body";
  const std::string field = "document.getElementById('search')";
  const std::string editable = "document.getElementById('editable')";
  const struct {
    std::string target;
    const char* key;
    bool ctrl, meta, shift;
    AppView view;  // after the key, starting from Today
    bool prefs;
    bool prevented;
  } cases[] = {
      {body, "l", true, false, false, 1, false, true},
      {body, "k", true, false, false, 7, false, true},
      {body, "i", true, false, false, 8, false, true},
      {body, "p", true, false, false, 10, false, true},
      {body, "L", true, false, true, 9, false, false},     // shifted letter
      {body, "l", false, true, false, 9, false, false},    // Meta alone is no view key
      {body, "l", false, false, false, 9, false, false},   // no modifier
      {body, "x", true, false, false, 9, false, false},    // other key, default kept
      {field, "l", true, false, false, 9, false, false},   // typing target
      {editable, "p", true, false, false, 9, false, false},
      {body, ",", true, false, false, 9, true, true},
      {body, ",", false, true, false, 9, true, true},
      {body, ",", false, false, false, 9, false, false},
      {field, ",", true, false, false, 9, false, false},
  };
  for (const auto& k : cases) {
    c().current_view.set(view::kToday);
    c().preferences_open.set(false);
    drain();
    const bool prevented = key(k.target, k.key, k.ctrl, k.meta, k.shift);
    // The view is polled with a time limit because the message from the page may arrive after the
    // key event has returned.
    ASSERT_TRUE(wait_for([&] { return c().current_view.peek() == k.view; }, 3000))
        << k.key << " ctrl=" << k.ctrl << " meta=" << k.meta << " on " << k.target;
    EXPECT_EQ(c().preferences_open.peek(), k.prefs) << k.key << " on " << k.target;
    EXPECT_EQ(prevented, k.prevented) << k.key << " on " << k.target;
  }
}

// Each overlay made here removes itself when clicked and stops the click there. Without that stop,
// a click on the picker would bubble to the dialog that contains it and remove both at once.
TEST_F(RootScriptsPageTest, EscapeClosesTheTopmostOverlayFirst) {
  // Two dialogs, the later one on top holding an open account picker: the
  // picker goes first, then the top dialog, then the one under it.
  js("const make = (cls, parent, id) => { const d = document.createElement('div'); d.className = cls;"
     " d.id = id; d.onclick = (e) => { e.stopPropagation(); d.remove(); }; parent.appendChild(d); return d; };"
     " make('confirm-backdrop', document.body, 'under');"
     " const top = make('confirm-backdrop', document.body, 'top');"
     " make('acct-picker-backdrop', top, 'picker'); true");
  drain();
  // Lists the overlays still present in document order. At the start that is "under top picker",
  // and each Escape must take the last name away.
  const auto ids = [&] {
    return js("[...document.querySelectorAll('.confirm-backdrop, .acct-picker-backdrop')].map(d => d.id).join(' ')");
  };
  EXPECT_TRUE(key("document.body", "Escape"));
  EXPECT_EQ(ids(), Json("under top"));
  key("document.body", "Escape");
  EXPECT_EQ(ids(), Json("under"));
  key("document.body", "Escape");
  EXPECT_EQ(ids(), Json(""));
}

// Walks down the page's own levels before the program gets a turn: overlays, then a text
// selection, then a focused field. The preferences stay open throughout as the witness, since an
// Escape that reached the program too early would close them.
TEST_F(RootScriptsPageTest, EscapeCascade) {
  // Page overlays: a dropdown's backdrop over a dialog's; each click removes it.
  js("for (const cls of ['confirm-backdrop', 'dd-backdrop']) { const d = document.createElement('div');"
     " d.className = cls; d.onclick = () => d.remove(); document.body.appendChild(d); } true");
  c().preferences_open.set(true);
  drain();
  EXPECT_TRUE(key("document.body", "Escape"));
  // The dropdown's backdrop was appended last and is therefore on top, so it goes first and the
  // dialog's backdrop remains.
  EXPECT_EQ(js("document.querySelectorAll('.dd-backdrop').length"), Json(0));
  EXPECT_EQ(js("document.querySelectorAll('.confirm-backdrop').length"), Json(1));
  key("document.body", "Escape");
  EXPECT_EQ(js("document.querySelectorAll('.confirm-backdrop').length"), Json(0));
  EXPECT_TRUE(c().preferences_open.peek()) << "page overlays never reach the program";

  // A selection is only cleared.
  js("const r = document.createRange(); r.selectNodeContents(document.getElementById('para'));"
     " getSelection().removeAllRanges(); getSelection().addRange(r); true");
  key("document.body", "Escape");
  // Either form counts as cleared: a collapsed range, or no range at all.
  EXPECT_EQ(js("getSelection().isCollapsed || getSelection().rangeCount === 0"), Json(true));
  EXPECT_TRUE(c().preferences_open.peek());

  // A focused field keeps its Escape.
  js("document.getElementById('search').focus(); true");
  key("document.getElementById('search')", "Escape");
  EXPECT_TRUE(c().preferences_open.peek());
  // Focus is taken off the input so that the last Escape meets no field, overlay or selection.
  js("document.getElementById('search').blur(); true");

  // Nothing else open in the page: the program closes the preferences.
  EXPECT_TRUE(key("document.body", "Escape"));
  ASSERT_TRUE(wait_for([&] { return !c().preferences_open.peek(); }, 3000));
}

// Adds fields after the page is up, so they get their defaults only if the script notices later
// additions. The types "TEXT" and "Button" are written in odd case to show that the comparison
// ignores case.
TEST_F(RootScriptsPageTest, TypingDefaults) {
  js("const add = (html) => { const d = document.createElement('div'); d.innerHTML = html;"
     " document.body.appendChild(d); return d; };"
     "window.__box = add('<input id=\"t\" type=\"TEXT\"><input id=\"c\" type=\"checkbox\">"
     "<input id=\"r\" type=\"range\"><input id=\"b\" type=\"Button\">"
     "<input id=\"own\" autocomplete=\"email\"><textarea id=\"ta\"></textarea>'); true");
  ASSERT_TRUE(wait_for([&] {
    return js("document.getElementById('ta').dataset.tessarvoldeTfReady === '1'") == Json(true);
  }));
  const struct {
    const char* id;
    const char* autocomplete;  // empty: untouched
  } cases[] = {{"t", "off"}, {"own", "email"}, {"ta", "off"}, {"c", ""}, {"r", ""}, {"b", ""}};
  for (const auto& k : cases) {
    const std::string el = std::string("document.getElementById('") + k.id + "')";
    // A case with a value expects all four attributes. The field with its own autocomplete keeps
    // "email" but still gets the other three, while the checkbox, range and button fields must not
    // have gained a spellcheck attribute.
    if (*k.autocomplete) {
      EXPECT_EQ(js(el + ".getAttribute('autocomplete')"), Json(k.autocomplete)) << k.id;
      EXPECT_EQ(js(el + ".getAttribute('spellcheck')"), Json("true")) << k.id;
      EXPECT_EQ(js(el + ".getAttribute('autocapitalize')"), Json("sentences")) << k.id;
      EXPECT_EQ(js(el + ".getAttribute('autocorrect')"), Json("on")) << k.id;
    } else {
      EXPECT_EQ(js(el + ".hasAttribute('spellcheck')"), Json(false)) << k.id;
    }
  }
  // Treated once: a field moved elsewhere is not treated again.
  js("const ta = document.getElementById('ta'); ta.setAttribute('autocomplete', 'moved');"
     " document.body.appendChild(ta); true");
  // Appending a node that is already in the document moves it, which a watcher sees as a removal
  // and a new insertion. The drain lets the script react to that before the value is read.
  drain();
  EXPECT_EQ(js("document.getElementById('ta').getAttribute('autocomplete')"), Json("moved"));
}

}  // namespace
}  // namespace tv
