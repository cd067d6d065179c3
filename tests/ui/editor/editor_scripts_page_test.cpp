// The editor's page scripts as the program embeds them, in a real WebKitGTK
// page: the transport's scrub mapping and keys, the overlay relay's queue
// before the iframe has loaded, and the trim drag's single settled commit.

#include <gtest/gtest.h>

#include "clips/clip_params.h"
#include "render/overlay_data.h"
#include "ui/editor/editor_scripts.h"
#include "ui/editor/overlay/overlay_stack.h"
#include "ui/editor/subtitles/subtitle_scripts.h"
#include "ui/support/script_page.h"

namespace tv {
namespace {

using base::json::Json;

class EditorScriptsPage : public testing::ScriptPageTest {
 protected:
  // The messages of one kind, in order.
  std::vector<Json> of_kind(const std::string& kind) {
    std::vector<Json> out;
    for (const auto& m : model_.got)
      if (m.is_object() && m.value("kind", "") == kind) out.push_back(m);
    return out;
  }
  void mouse(const char* type, const std::string& selector, double x, double y = 5) {
    js("document.querySelector(" + Json(selector).dump() + ").dispatchEvent(new MouseEvent(" + Json(type).dump() +
       ", {bubbles: true, cancelable: true, clientX: " + std::to_string(x) + ", clientY: " + std::to_string(y) +
       "})); true");
  }
};

constexpr const char* kTransportMarkup =
    "<div class='editor-stage-wrap' style='position: fixed; left: 0; top: 100px; width: 400px; height: 225px'>"
    "</div><input id='field'><textarea id='area'></textarea>"
    "<div class='editor-progress' style='position: fixed; left: 0; top: 0; width: 1000px; height: 10px'"
    " data-dur-ms='6000' data-cur-eff-ms='0' data-start-src-ms='0' data-end-src-ms='9000'"
    " data-kept-segs-json='[[0,2000],[5000,9000]]'></div>";

TEST_F(EditorScriptsPage, TransportMapsTheBarAlongKeptSpansAndKeysToggleOnce) {
  start(editor_script("transport.js"), kTransportMarkup);
  if (IsSkipped() || HasFatalFailure()) return;
  evaluate();
  evaluate();  // the editor opened twice
  wait_for([&] { return of_kind("diag").size() >= 2; }, 5000);

  auto seeks = [&](std::size_t n) {
    wait_for([&] { return of_kind("progress_seek").size() >= n; }, 5000);
    return of_kind("progress_seek");
  };
  // Half the bar is 3000 ms of kept time: 1000 ms into the second span.
  mouse("mousedown", ".editor-progress", 500);
  mouse("mouseup", ".editor-progress", 1400);  // released past the end
  auto s = seeks(2);
  EXPECT_EQ(s[0]["src_ms"], 6000);
  EXPECT_EQ(s[1]["src_ms"], 9000);

  // Without kept spans the bar maps straight onto the window.
  js("const b = document.querySelector('.editor-progress');"
     "b.setAttribute('data-kept-segs-json', '[]'); b.setAttribute('data-start-src-ms', '10000');"
     "b.setAttribute('data-end-src-ms', '70000'); b.setAttribute('data-dur-ms', '99999'); true");
  mouse("mousedown", ".editor-progress", 250);
  mouse("mouseup", ".editor-progress", 250);
  s = seeks(4);
  EXPECT_EQ(s[2]["src_ms"], 25000);

  // One Space, one toggle, though the script ran twice; typing is left alone.
  EXPECT_TRUE(key("body", " "));
  EXPECT_FALSE(key("#field", " "));
  EXPECT_FALSE(key("#area", " "));
  EXPECT_TRUE(key("body", "ArrowLeft"));
  wait_for([&] { return of_kind("arrow_seek").size() >= 1; }, 5000);
  drain();
  EXPECT_EQ(of_kind("toggle_play").size(), 1u);
  EXPECT_EQ(of_kind("arrow_seek").front()["dir"], -1);
  // Without a stage nothing is taken.
  js("document.querySelector('.editor-stage-wrap').remove(); true");
  EXPECT_FALSE(key("body", " "));
}

TEST_F(EditorScriptsPage, RelayAppliesWhatWasPushedBeforeTheIframeLoaded) {
  start(overlay_relay_script(),
        "<div style='position: fixed; left: 0; top: 0; width: 640px; height: 360px'></div>");
  if (IsSkipped() || HasFatalFailure()) return;
  // Pushed before the iframe exists: the relay keeps the latest of each.
  evaluate();
  js("window.overlaySetData({subs: {lines: []}}); true");
  SubtitleLine line;
  line.words.push_back(SubtitleWord{0, 5000, "</script>héllo", false});
  render::OverlayData overlay = render::build_overlay_data(default_clip_params(), {line});
  overlay.clip_end_ms = 5000;
  const std::string data = render::serialize_overlay_data(overlay);
  js("window.overlaySetData(" + data + "); window.setCurrentMs(1000); true");
  js("const f = document.createElement('iframe'); f.id = 'overlay-iframe'; f.className = 'editor-overlay-iframe';"
     "document.body.firstElementChild.appendChild(f); true");
  ASSERT_TRUE(wait_for(
      [&] {
        return js("(() => { const w = document.getElementById('overlay-iframe').contentWindow;"
                  " return !!(w && w.document && w.document.body && w.document.body.textContent.includes('héllo')); })()") ==
               Json(true);
      },
      10000));
  EXPECT_EQ(js("document.getElementById('overlay-iframe').getAttribute('allowtransparency')"), "true");
  // The page's editing messages reach the program; others do not.
  js("window.postMessage({type: 'subtitleClick'}, '*'); window.postMessage({type: 'stageClick'}, '*');"
     "window.postMessage({type: 'overlayMove', kind: 'text', id: 'a', x_pct: 1, y_pct: 2}, '*'); true");
  wait_messages(2);
  drain();
  ASSERT_EQ(model_.got.size(), 2u);
  EXPECT_EQ(model_.got[0], (Json{{"type", "subtitleClick"}}));
  EXPECT_EQ(model_.got[1]["type"], "overlayMove");
}

constexpr const char* kTrimMarkup =
    "<div class='trim-words'>"
    "<span class='trim-word out before' data-start-ms='0' data-end-ms='900'>a </span>"
    "<span class='trim-word in start-edge' data-start-ms='1000' data-end-ms='1900'>"
    "<span class='trim-caret start' data-edge='start'></span>b </span>"
    "<span class='trim-word in end-edge' data-start-ms='2000' data-end-ms='2900'>c "
    "<span class='trim-caret end' data-edge='end'></span></span>"
    "<span class='trim-word out after' data-start-ms='3000' data-end-ms='3900'>d </span></div>"
    "<div class='trim-bar' data-lo-ms='0' data-hi-ms='4000' style='position: fixed; left: 0; top: 200px;"
    " width: 1000px'><div class='trim-bar-track' style='position: relative; height: 20px'>"
    "<div class='trim-bar-fill'></div>"
    "<div class='trim-bar-handle start' data-edge='start' style='position: absolute; left: 25%; width: 4px;"
    " height: 20px'></div>"
    "<div class='trim-bar-handle end' data-edge='end' style='position: absolute; left: 72.5%; width: 4px;"
    " height: 20px'></div></div></div>";

TEST_F(EditorScriptsPage, TrimDragsRepaintLiveAndCommitOnceAfterTheySettle) {
  start(editor_script("trim-drag.js"), kTrimMarkup);
  if (IsSkipped() || HasFatalFailure()) return;
  evaluate();
  wait_for([&] { return js("typeof window.__tessarvoldeTrimDrag") == Json("function"); }, 5000);
  // The end handle dragged to the middle, then grabbed again within the
  // second and dragged to 3500 ms.
  mouse("mousedown", ".trim-bar-handle.end", 725, 210);
  js("window.dispatchEvent(new PointerEvent('pointermove', {clientX: 500, clientY: 210})); true");
  mouse("mouseup", ".trim-bar", 500, 210);
  EXPECT_EQ(js("document.querySelector('.trim-word.end-edge').getAttribute('data-end-ms')"), "1900");
  EXPECT_EQ(js("document.querySelector('.trim-bar-handle.end').style.left"), "50%");
  mouse("mousedown", ".trim-bar-handle.end", 500, 210);
  js("window.dispatchEvent(new PointerEvent('pointermove', {clientX: 875, clientY: 210})); true");
  mouse("mouseup", ".trim-bar", 875, 210);
  ASSERT_TRUE(wait_for([&] { return !model_.got.empty(); }, 5000));
  js("window.__t0 = performance.now(); true");
  wait_for([&] { return js("performance.now() - window.__t0 > 1200") == Json(true); }, 5000);
  drain();
  ASSERT_EQ(model_.got.size(), 1u);
  EXPECT_EQ(model_.got[0], (Json{{"kind", "trim_commit"}, {"start_ms", 1000}, {"end_ms", 3500}}));
  // The strip follows: word d (3000..3900) is still after the end.
  EXPECT_EQ(js("document.querySelectorAll('.trim-word.in').length"), 2);
}

constexpr const char* kTimelineMarkup =
    "<div class='subtitle-timeline' data-px-per-ms='0.5' data-domain-start-ms='1000'"
    " style='position: fixed; left: 0; top: 0; width: 200px; height: 40px; overflow: auto'>"
    "<div style='width: 5000px; height: 10px'></div><div class='tl-playhead'></div></div>";

// The timeline runs on every step of the editor: it follows the playhead on a
// frame only when the position, its markup or a hold changed, never on every
// frame while the editor stands still.
TEST_F(EditorScriptsPage, TheTimelineFollowsAPushedPositionAndAsksForNoFramesWhileItStands) {
  start(timeline_script(), kTimelineMarkup);
  if (IsSkipped() || HasFatalFailure()) return;
  js("window.__frames = 0; const raf = window.requestAnimationFrame; window.__uncounted = raf;"
     "window.requestAnimationFrame = function (f) { window.__frames++; return raf.call(window, f); }; true");
  evaluate();
  // Two frames of the test's own, which the count does not see: whatever a
  // move set off (the scroll event its scrolling fires) has run by then.
  const auto settle = [&] {
    js("window.__settled = false;"
       " window.__uncounted(() => window.__uncounted(() => { window.__settled = true; })); true");
    return wait_for([&] { return js("window.__settled") == Json(true); }, 5000);
  };
  const auto push = [&](int ms) { model_.handles.back().send(Json{{"kind", "src_ms"}, {"v", ms}}); };
  const std::string line = "document.querySelector('.tl-playhead').style.left";
  const std::string scroll = "document.querySelector('.subtitle-timeline').scrollLeft";
  push(3000);  // 1000 px into the strip, centred in its 200 px
  ASSERT_TRUE(wait_for([&] { return js(line) == Json("1000px"); }, 5000));
  EXPECT_EQ(js(scroll), 900);
  ASSERT_TRUE(settle());
  const Json frames = js("window.__frames");
  push(3000);  // the same position again
  push(3400);
  ASSERT_TRUE(wait_for([&] { return js(line) == Json("1200px"); }, 5000));
  EXPECT_EQ(js(scroll), 1100);
  ASSERT_TRUE(settle());
  // One frame for the move and one for the scroll event it fired; none for
  // the repeat, and none while the position stands.
  EXPECT_EQ(js("window.__frames"), frames.get<int>() + 2);
  ASSERT_TRUE(settle());
  EXPECT_EQ(js("window.__frames"), frames.get<int>() + 2);
  // A zoom redraws the markup: the line follows without a new position.
  js("document.querySelector('.subtitle-timeline').setAttribute('data-px-per-ms', '0.25'); true");
  ASSERT_TRUE(wait_for([&] { return js(line) == Json("600px"); }, 5000));
}

}  // namespace
}  // namespace tv
