// The stage, trim, crop and scrub scripts as the program embeds them, in a
// real WebKitGTK page: what each posts for pointer, key and layout events,
// and that evaluating one again leaves a single set of listeners and
// observers (a player mounts again on every view switch).

#include <gtest/gtest.h>

#include "embedded/root_scripts.h"
#include "reactive/reactive.h"
#include "ui/player/player_scripts.h"
#include "ui/support/script_page.h"

namespace tv {
namespace {

using base::json::Json;
using rx::El;
using rx::el;

class PlayerScriptsPage : public testing::ScriptPageTest {
 protected:
  void start(const char* name, const std::string& markup) { ScriptPageTest::start(player_script(name), markup); }
};

// --------------------------------------------------------------- stage

constexpr const char* kStageMarkup =
    "<div class='video-stage' style='position: fixed; left: 100px; top: 50px; width: 400px;"
    " height: 300px; background: #000'><canvas class='video-stage-canvas'></canvas></div>";

Json stage_rect(bool visible, double x = 0, double y = 0, double w = 0, double h = 0, bool backdrop = false) {
  Json r = {{"kind", "stage_rect"}, {"visible", visible}, {"x", x}, {"y", y}, {"w", w}, {"h", h}};
  if (visible) r["backdrop"] = backdrop;
  return r;
}

TEST_F(PlayerScriptsPage, StageReportsItsRectangleAndWhatCoversIt) {
  start("stage-rect.js", kStageMarkup);
  if (IsSkipped() || HasFatalFailure()) return;
  const Json before = listeners();
  evaluate();
  wait_messages(1);
  EXPECT_EQ(model_.got[0], stage_rect(true, 100, 50, 400, 300));

  // A modal over the centre: one hidden report; gone: visible again.
  js("const m = document.createElement('div'); m.id = 'modal';"
     "m.style.cssText = 'position: fixed; inset: 0; z-index: 10; background: rgba(0,0,0,.5)';"
     "document.body.appendChild(m); true");
  wait_messages(2);
  EXPECT_EQ(model_.got[1], stage_rect(false));
  js("document.getElementById('modal').remove(); true");
  wait_messages(3);
  EXPECT_EQ(model_.got[2], stage_rect(true, 100, 50, 400, 300));

  // A sub-pixel move sends nothing; the next whole-pixel move sends the
  // unrounded rectangle.
  js("document.querySelector('.video-stage').style.left = '100.4px'; true");
  js("window.dispatchEvent(new Event('resize')); true");
  js("document.querySelector('.video-stage').style.left = '120.5px'; true");
  js("window.dispatchEvent(new Event('resize')); true");
  wait_messages(4);
  ASSERT_EQ(model_.got.size(), 4u);
  EXPECT_EQ(model_.got[3], stage_rect(true, 120.5, 50, 400, 300));

  // A dropdown's transparent backdrop does not hide the video; it is
  // reported, so the overlay view lets its closing click through.
  js("const b = document.createElement('div'); b.className = 'dd-backdrop';"
     "b.style.cssText = 'position: fixed; inset: 0; z-index: 10';"
     "document.body.appendChild(b); true");
  wait_messages(5);
  EXPECT_EQ(model_.got[4], stage_rect(true, 120.5, 50, 400, 300, true));
  // The download overlay inside the stage hides it, though nothing covers it.
  js("const f = document.createElement('div'); f.className = 'cloud-fetching';"
     "document.querySelector('.video-stage').appendChild(f); true");
  wait_messages(6);
  EXPECT_EQ(model_.got[5], stage_rect(false));
  js("document.querySelector('.cloud-fetching').remove();"
     "document.querySelector('.dd-backdrop').remove(); true");
  wait_messages(7);
  EXPECT_EQ(model_.got[6], stage_rect(true, 120.5, 50, 400, 300));

  // Zero height counts as covered.
  js("document.querySelector('.video-stage').style.height = '0px'; true");
  wait_messages(8);
  EXPECT_EQ(model_.got[7], stage_rect(false));

  // Evaluated again (the player mounted again): one set of listeners and
  // observers, and the new copy reports from scratch.
  js("document.querySelector('.video-stage').style.height = '300px'; true");
  wait_messages(9);
  expect_one_set_after_evaluating(1, before, 2, 2);
  wait_messages(10);
  EXPECT_EQ(model_.got[9], stage_rect(true, 120.5, 50, 400, 300));
  js("document.getElementById('fixture').remove(); true");
  wait_messages(11);
  ASSERT_EQ(model_.got.size(), 11u) << "only the installed copy reports";
  EXPECT_EQ(model_.got[10], stage_rect(false));
}

// A list scrolling beside the stage (the transcript gliding while a video
// plays) leaves the stage where it was: only a scroll of a panel holding it
// makes the script look at the stage again.
TEST_F(PlayerScriptsPage, OnlyAScrollAroundTheStageMovesIt) {
  start("stage-rect.js",
        "<div id='beside' style='position: fixed; left: 600px; top: 0; width: 100px; height: 100px;"
        " overflow: auto'><div style='height: 1000px'></div></div>"
        "<div id='holder' style='position: fixed; left: 100px; top: 50px; width: 400px; height: 300px;"
        " overflow: auto'><div class='video-stage' style='height: 300px; background: #000'></div>"
        "<div style='height: 1000px'></div></div>");
  if (IsSkipped() || HasFatalFailure()) return;
  js("window.__looks = 0; const look = document.elementsFromPoint.bind(document);"
     "document.elementsFromPoint = (x, y) => { window.__looks++; return look(x, y); }; true");
  evaluate();
  wait_messages(1);
  EXPECT_EQ(model_.got[0], stage_rect(true, 100, 50, 400, 300));
  const Json looks = js("window.__looks");

  js("document.getElementById('beside').scrollTop = 200; true");
  wait_for([&] { return js("document.getElementById('beside').scrollTop") == Json(200); }, 5000);
  drain();
  EXPECT_EQ(js("window.__looks"), looks);

  js("document.getElementById('holder').scrollTop = 100; true");
  wait_messages(2);
  EXPECT_EQ(model_.got[1], stage_rect(true, 100, -50, 400, 300));
}

// --------------------------------------------------------------- trim

constexpr const char* kTrimMarkup =
    "<div id='video-src-dims' style='display:none' data-dur-ms='100000'></div>"
    "<div class='trim-strip' style='position: fixed; left: 0; top: 0; width: 1000px;"
    " height: 20px'>"
    "<div class='trim-playhead' style='left: 30%;'></div>"
    "<div class='trim-handle start' data-edge='a' style='left: 20%;'></div>"
    "<div class='trim-handle end' data-edge='b' style='left: 50%;'></div></div>";

TEST_F(PlayerScriptsPage, TrimDragsKeepTheGapAndThrottleSeeks) {
  start("trim.js", kTrimMarkup);
  if (IsSkipped() || HasFatalFailure()) return;
  const Json before = listeners();
  evaluate();
  wait_for([&] { return js("typeof window.__tessarvoldeTrim") == Json("function"); }, 5000);

  // The start handle dragged past the end stops 0.01 before it; three moves
  // in one turn seek once.
  js("const down = new PointerEvent('pointerdown', {bubbles: true, cancelable: true, clientX: 200});"
     "document.querySelector('.trim-handle.start').dispatchEvent(down);"
     "for (const x of [900, 700, 600]) window.dispatchEvent(new PointerEvent('pointermove',"
     " {bubbles: true, cancelable: true, clientX: x}));"
     "window.dispatchEvent(new PointerEvent('pointerup', {bubbles: true})); down.defaultPrevented");
  wait_messages(4);
  EXPECT_EQ(model_.got[0], (Json{{"kind", "trim_range"}, {"a", 0.49}, {"b", 0.5}}));
  EXPECT_EQ(model_.got[1], (Json{{"kind", "trim_seek"}, {"ms", 49000}}));
  EXPECT_EQ(model_.got[2]["kind"], "trim_range");
  EXPECT_EQ(model_.got[3]["kind"], "trim_range");

  // The end handle below the start stops 0.01 after it (the page's handles
  // have not moved: the program renders them).
  js("window.__t0 = performance.now(); true");
  wait_for([&] { return js("performance.now() - window.__t0 > 60") == Json(true); }, 5000);
  pointer("pointerdown", ".trim-handle.end", 500);
  pointer("pointermove", ".trim-strip", 10);
  pointer("pointerup", ".trim-strip", 10);
  wait_messages(6);
  EXPECT_EQ(model_.got[4]["kind"], "trim_range");
  EXPECT_NEAR(model_.got[4]["a"].get<double>(), 0.2, 1e-9);
  EXPECT_NEAR(model_.got[4]["b"].get<double>(), 0.21, 1e-9);
  EXPECT_EQ(model_.got[5], (Json{{"kind", "trim_seek"}, {"ms", 21000}}));

  // Escape: only with a strip, and then nobody else sees it.
  EXPECT_TRUE(key("body", "Escape"));
  wait_messages(7);
  EXPECT_EQ(model_.got[6], (Json{{"kind", "trim_cancel"}}));

  // One Escape handler and one set of pointer listeners.
  expect_one_set_after_evaluating(2, before, 5, 0);
  EXPECT_TRUE(key("body", "Escape"));
  wait_messages(8);
  js("document.querySelector('.trim-strip').remove(); true");
  EXPECT_FALSE(key("body", "Escape")) << "without a strip the key passes on";
  drain();
  EXPECT_EQ(model_.got.size(), 8u);
}

// The window's own Escape script runs first (the root mounts first): while a
// tool is open it leaves the key to the tool, which only leaves the tool,
// instead of telling the program, which would close the whole video.
TEST_F(PlayerScriptsPage, EscapeInATrimLeavesTheToolNotTheVideo) {
  start("trim.js", kTrimMarkup);
  if (IsSkipped() || HasFatalFailure()) return;
  model_.script = std::string(embedded::root_scripts::find("escape.js").value_or(""));
  ASSERT_FALSE(model_.script.empty());
  evaluate();
  model_.script = player_script("trim.js");
  evaluate();
  wait_for([&] { return js("typeof window.__tessarvoldeTrim") == Json("function"); }, 5000);
  EXPECT_TRUE(key("body", "Escape"));
  wait_messages(1);
  js("document.querySelector('.trim-strip').remove(); true");
  EXPECT_TRUE(key("body", "Escape"));
  wait_messages(2);
  EXPECT_EQ(model_.got, (std::vector<Json>{Json{{"kind", "trim_cancel"}}, Json("escape")}));
}

// --------------------------------------------------------------- crop

// A 4:3 stage showing a 16:9 picture: bars of 60 px above and below.
constexpr const char* kCropMarkup =
    "<div class='video-stage crop-active' style='position: fixed; left: 0; top: 0;"
    " width: 640px; height: 480px'>"
    "<div id='video-src-dims' style='display:none' data-src-w='1280' data-src-h='720'></div>"
    "<div id='crop-overlay' class='crop-overlay'>"
    "<div id='crop-box' class='crop-box' style='position: absolute'>"
    "<div class='crop-handle w' data-edge='w'></div><div class='crop-handle e' data-edge='e'></div>"
    "<div class='crop-move' data-edge='move'></div></div></div></div>";

TEST_F(PlayerScriptsPage, CropSeedsLimitsAndExportsThePictureFractions) {
  start("crop.js", kCropMarkup);
  if (IsSkipped() || HasFatalFailure()) return;
  const Json before = listeners();
  evaluate();
  wait_for([&] { return js("document.getElementById('crop-box').dataset.seeded || ''") == Json("1"); },
           5000);
  const char* box_style =
      "const b = document.getElementById('crop-box').style; [b.left, b.top, b.width, b.height]";
  EXPECT_EQ(js(box_style), (Json{"10%", "10%", "80%", "80%"}));
  EXPECT_EQ(js("document.querySelector('.video-stage').style.getPropertyValue('--cr-bot')"), "10%");

  // West edge dragged far right: never under 20 px; east edge far right:
  // stops at the stage's edge.
  pointer("pointerdown", ".crop-handle.w", 64, 240);
  pointer("pointermove", ".video-stage", 5000, 240);
  pointer("pointerup", ".video-stage", 5000, 240);
  EXPECT_EQ(js(box_style), (Json{"86.875%", "10%", "3.125%", "80%"}));
  pointer("pointerdown", ".crop-handle.e", 576, 240);
  pointer("pointermove", ".video-stage", 5000, 240);
  pointer("pointerup", ".video-stage", 5000, 240);
  EXPECT_EQ(js(box_style), (Json{"86.875%", "10%", "13.125%", "80%"}));
  pointer("pointerdown", ".crop-handle.w", 556, 240);
  pointer("pointermove", ".video-stage", -5000, 240);
  pointer("pointerup", ".video-stage", -5000, 240);
  EXPECT_EQ(js(box_style), (Json{"0%", "10%", "100%", "80%"}));

  // A box exactly over the letterboxed picture is the whole frame.
  js("const b = document.getElementById('crop-box').style;"
     "b.left = '0%'; b.top = '12.5%'; b.width = '100%'; b.height = '75%'; true");
  auto exported = [&](std::size_t n) {
    model_.handles.back().send({{"cmd", "export"}});
    wait_messages(n);
    return model_.got[n - 1];
  };
  Json whole = exported(1);
  EXPECT_EQ(whole["kind"], "crop_export");
  for (const char* k : {"x", "y"}) EXPECT_NEAR(whole[k].get<double>(), 0.0, 1e-6) << k;
  for (const char* k : {"w", "h"}) EXPECT_NEAR(whole[k].get<double>(), 1.0, 1e-6) << k;
  // Without the dimensions the picture is taken as 16:9: the same answer.
  js("document.getElementById('video-src-dims').remove(); true");
  Json assumed = exported(2);
  for (const char* k : {"x", "y", "w", "h"})
    EXPECT_NEAR(assumed[k].get<double>(), whole[k].get<double>(), 1e-6) << k;
  // A box wholly in the top bar clips to nothing.
  js("const b = document.getElementById('crop-box').style; b.top = '0%'; b.height = '10%'; true");
  Json bar = exported(3);
  EXPECT_NEAR(bar["h"].get<double>(), 0.0, 1e-6);

  // Escape only while the stage is in crop mode.
  EXPECT_TRUE(key("body", "Escape"));
  wait_messages(4);
  EXPECT_EQ(model_.got[3], (Json{{"kind", "crop_cancel"}}));
  expect_one_set_after_evaluating(1, before, 5, 1);
  // A new overlay is seeded afresh.
  js("const old = document.getElementById('crop-box'); const n = old.cloneNode(true);"
     "n.removeAttribute('data-seeded'); n.removeAttribute('style'); old.replaceWith(n); true");
  wait_for([&] { return js("document.getElementById('crop-box').dataset.seeded || ''") == Json("1"); },
           5000);
  EXPECT_EQ(js(box_style), (Json{"10%", "10%", "80%", "80%"}));
  js("document.querySelector('.video-stage').classList.remove('crop-active'); true");
  EXPECT_FALSE(key("body", "Escape"));
}

// --------------------------------------------------------------- scrub and keys

constexpr const char* kScrubMarkup =
    "<div class='player-area'><div class='video-stage'></div>"
    "<div id='video-src-dims' style='display:none' data-dur-ms='100000'></div>"
    "<div class='video-progress scrubber-strip' data-scrub='1' style='position: fixed; left: 0;"
    " top: 0; width: 1000px; height: 10px'><div class='video-progress-fill'></div></div></div>"
    "<input id='field'>";

TEST_F(PlayerScriptsPage, ScrubAndKeys) {
  start("scrub-keys.js", kScrubMarkup);
  if (IsSkipped() || HasFatalFailure()) return;
  const Json before = listeners();
  evaluate();
  wait_for([&] { return js("typeof window.__tessarvoldeMainSpace") == Json("function"); }, 5000);

  // Past either end: 0 and the whole duration; the press and the release
  // always send, moves in between are throttled.
  js("const fill = document.querySelector('.video-progress-fill');"
     "fill.dispatchEvent(new PointerEvent('pointerdown', {bubbles: true, cancelable: true, clientX: -50}));"
     "for (const x of [100, 200, 300]) document.dispatchEvent(new PointerEvent('pointermove',"
     " {bubbles: true, clientX: x}));"
     "document.dispatchEvent(new PointerEvent('pointerup', {bubbles: true, clientX: 5000})); true");
  wait_messages(2);
  drain();
  ASSERT_EQ(model_.got.size(), 2u);
  EXPECT_EQ(model_.got[0], (Json{{"kind", "seek"}, {"ms", 0}}));
  EXPECT_EQ(model_.got[1], (Json{{"kind", "seek"}, {"ms", 100000}}));

  // Space typed into a field is the field's; modifiers are not looked at.
  EXPECT_FALSE(key("#field", " "));
  EXPECT_TRUE(key("body", " ", ", shiftKey: true"));
  EXPECT_TRUE(key("body", "ArrowLeft", ", ctrlKey: true"));
  EXPECT_TRUE(key("body", "ArrowRight", ", metaKey: true"));
  EXPECT_FALSE(key("body", "a"));
  wait_messages(5);
  EXPECT_EQ(model_.got[2], (Json{{"kind", "toggle_play"}}));
  EXPECT_EQ(model_.got[3], (Json{{"kind", "arrow_seek"}, {"dir", -1}}));
  EXPECT_EQ(model_.got[4], (Json{{"kind", "arrow_seek"}, {"dir", 1}}));

  expect_one_set_after_evaluating(1, before, 4, 0);
  EXPECT_TRUE(key("body", " "));
  wait_messages(6);
  // Without the library player's stage, Space is left alone.
  js("document.querySelector('.player-area .video-stage').remove(); true");
  EXPECT_FALSE(key("body", " "));
  drain();
  EXPECT_EQ(model_.got.size(), 6u);
}

}  // namespace
}  // namespace tv
