// The player in a real WebKitGTK page with the application's stylesheet: the
// stage reports a real rectangle and hides under the trim confirmation, the
// trim handles follow a drag through the program, "Export crop" crops the
// seeded box, and the keys reach the player. The desired state is recorded
// and the jobs scripted; screenshots go to the build's screenshot folder.


#include <gtest/gtest.h>

#include "page_fixture.h"
#include "player_fakes.h"
#include "player_harness.h"
#include "ui/root/app.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;
using rx::El;
using rx::el;
using testing::g_player;
using testing::PlayerHarness;

El PlayerPageRoot(rx::Cx&) {
  return rx::frag(rx::style_el(global_stylesheet()),
                  el("div")
                      .cls("content pane-transcript")
                      .style("height: 100vh")
                      .child(rx::component(PlayerHarness, "PlayerHarness")));
}


class PlayerPage : public desktop::testing::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    show_in_a_real_window();
    model_.hooks = edits_.hooks();
    g_player = &model_;
    files_.add_local("/w/v.mp4");
    model_.open.set(fs::path("/w/v.mp4"));
    scene_view::Ready ready;
    ready.duration = 100;
    ready.source_size = std::pair{1920u, 1080u};
    model_.scenes.set(ready);
    host_->runtime().mount(rx::component(PlayerPageRoot, "PlayerPageRoot"));
    ASSERT_TRUE(wait_for([&] { return last_rect().rfind("rect 1 ", 0) == 0; }, 10000));
  }
  void TearDown() override {
    PageTest::TearDown();
    g_player = nullptr;
  }
  std::string last_rect() {
    for (auto it = wishes_.log.rbegin(); it != wishes_.log.rend(); ++it)
      if (it->rfind("rect ", 0) == 0) return *it;
    return "";
  }
  void click(const std::string& selector) {
    js("document.querySelector(" + Json(selector).dump() + ").click(); true");
  }
  void click_text(const std::string& text) {
    js("[...document.querySelectorAll('button')].find(b => b.textContent === " + Json(text).dump() +
       ").click(); true");
  }
  void screenshot(const std::string& name) {
    fs::create_directories(TV_UI_SCREENSHOTS);
    EXPECT_TRUE(save_snapshot(std::string(TV_UI_SCREENSHOTS) + "/" + name));
  }
  // Presses on `selector`, moves to the fraction of the trim strip, releases.
  void drag_to(const std::string& selector, double fraction) {
    js("const el = document.querySelector(" + Json(selector).dump() + ");"
       "const r = el.getBoundingClientRect(); const s = document.querySelector('.trim-strip')"
       ".getBoundingClientRect(); const y = r.top + r.height / 2;"
       "el.dispatchEvent(new PointerEvent('pointerdown', {bubbles: true, cancelable: true,"
       " clientX: r.left + r.width / 2, clientY: y}));"
       "window.dispatchEvent(new PointerEvent('pointermove', {bubbles: true, cancelable: true,"
       " clientX: s.left + s.width * " + std::to_string(fraction) + ", clientY: y}));"
       "window.dispatchEvent(new PointerEvent('pointerup', {bubbles: true})); true");
  }

  testing::RecordingWishes wishes_;
  testing::ScriptedFiles files_;
  testing::ScriptedEdits edits_;
  testing::PlayerModel model_;
};

TEST_F(PlayerPage, TheStageFollowsThePageAndHidesUnderTheTrimConfirmation) {
  // The stage fills the player column's width at the picture's aspect.
  const Json box = js("const r = document.querySelector('.video-stage').getBoundingClientRect();"
                      "[Math.round(r.width), Math.round(r.height)]");
  ASSERT_TRUE(box.is_array());
  EXPECT_GT(box[0].get<int>(), 200);
  EXPECT_NEAR(box[0].get<double>() / box[1].get<double>(), 16.0 / 9.0, 0.02);
  EXPECT_EQ(js("getComputedStyle(document.querySelector('.video-stage-canvas')).display"), "none");
  screenshot("player.png");

  click("button[title='Trim video']");
  ASSERT_TRUE(wait_for([&] { return js("!!document.querySelector('.trim-strip')") == Json(true); }));
  // The handles move only when the program renders the range it was sent.
  drag_to(".trim-handle.end", 0.757);
  ASSERT_TRUE(wait_for([&] {
    return js("Math.abs(parseFloat(document.querySelector('.trim-handle.end').style.left) - 75.7)"
              " < 0.3") == Json(true);
  }, 5000));
  drag_to(".trim-handle.start", 0.252);
  ASSERT_TRUE(wait_for([&] {
    return js("document.querySelector('.trim-strip-label').textContent") ==
           Json("0:25 \u2192 1:15 (0:50)");
  }, 5000));
  screenshot("player-trim.png");

  click_text("Trim & re-import");
  ASSERT_TRUE(wait_for([&] { return last_rect() == "rect 0 0 0 0 0"; }, 5000))
      << "the confirmation covers the stage";
  screenshot("player-trim-confirm.png");
  click(".confirm-actions .ghost");
  ASSERT_TRUE(wait_for([&] { return last_rect().rfind("rect 1 ", 0) == 0; }, 5000));
  EXPECT_TRUE(edits_.runs().empty());
}

TEST_F(PlayerPage, ExportCropCropsTheSeededBox) {
  click("button[title='Crop video']");
  ASSERT_TRUE(wait_for([&] {
    return js("document.getElementById('crop-box').dataset.seeded || ''") == Json("1");
  }, 5000));
  screenshot("player-crop.png");
  click_text("Export crop");
  ASSERT_TRUE(wait_for([&] {
    return js("(document.querySelector('.crop-toast') || {}).textContent || ''") ==
           Json("Re-detecting faces\u2026");
  }, 10000));
  ASSERT_EQ(edits_.runs().size(), 1u);
  const auto crop = std::get<CropEdit>(edits_.runs()[0].second);
  EXPECT_NEAR(crop.x, 0.1, 1e-3);
  EXPECT_NEAR(crop.y, 0.1, 1e-3);
  EXPECT_NEAR(crop.w, 0.8, 1e-3);
  EXPECT_NEAR(crop.h, 0.8, 1e-3);
  EXPECT_EQ(js("!!document.querySelector('.video-stage.crop-active')"), false);
}

TEST_F(PlayerPage, KeysReachThePlayer) {
  js("document.body.dispatchEvent(new KeyboardEvent('keydown', {key: ' ', bubbles: true,"
     " cancelable: true})); true");
  ASSERT_TRUE(wait_for([&] { return !model_.paused.peek(); }, 5000));
  js("document.body.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowRight', bubbles: true,"
     " cancelable: true})); true");
  ASSERT_TRUE(wait_for([&] { return wishes_.log.back() == "arrow 1 0 100000"; }, 5000));
  // The scrub strip: a press at its middle seeks to half the video.
  js("const s = document.querySelector('.video-progress').getBoundingClientRect();"
     "document.querySelector('.video-progress').dispatchEvent(new PointerEvent('pointerdown',"
     " {bubbles: true, cancelable: true, clientX: s.left + s.width / 2, clientY: s.top + 2}));"
     "document.dispatchEvent(new PointerEvent('pointerup', {bubbles: true,"
     " clientX: s.left + s.width / 2})); true");
  ASSERT_TRUE(wait_for([&] { return wishes_.count("seek 50000") >= 1; }, 5000));
}

// The clock is sized apart from its text: whatever it shows must fit its box
// (or it would run into the control beside it), and the box must stand as
// high as the text did (the duration beside it still takes its text's size).
TEST_F(PlayerPage, TheClockHoldsEveryTextItShows) {
  struct Case {
    double duration, position;
    const char* shown;
  } cases[] = {
      {100, 59.5, "0:59"},
      {100, 100, "1:40"},
      {7200, 3, "0:03"},           // a short text in a box made for hours
      {7200, 7199, "1:59:59"},
      {36'000, 35'999, "9:59:59"},
      {0, 4000, "1:06:40"},        // no duration known yet
      {60, 900, "15:00"},          // past the end, a text longer than the duration's
  };
  for (const Case& c : cases) {
    model_.duration.set(c.duration);
    model_.position.set(c.position);
    ASSERT_TRUE(wait_for([&] {
      return js("document.querySelector('.controls .time:not(.right)').textContent") == Json(c.shown);
    }, 5000)) << c.shown;
    const Json fit = js(
        "const el = document.querySelector('.controls .time:not(.right)');"
        "const text = document.createRange(); text.selectNodeContents(el);"
        "const t = text.getBoundingClientRect(), b = el.getBoundingClientRect();"
        "const d = document.querySelector('.controls .time.right').getBoundingClientRect();"
        "[t.left >= b.left - 0.5 && t.right <= b.right + 0.5, Math.abs(b.height - d.height) < 0.5,"
        " Math.abs(b.top - d.top) < 0.5]");
    EXPECT_EQ(fit, Json::array({true, true, true})) << c.shown;
  }
}

}  // namespace
}  // namespace tv
