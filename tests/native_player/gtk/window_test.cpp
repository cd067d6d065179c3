// The player in the desktop host's own window under Xvfb: the host's window
// with its overlay, title strip and page, the player attached to it as the
// program attaches it, a page with a stage element whose rectangle reaches
// the desired state the way the stage relay sends it, real builds, video views
// and the overlay page; checked by X-level screen grabs and by the clock.

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

#include "base/process.h"
#include "desktop/app.h"
#include "desktop/gtk/gtk_window.h"
#include "desktop/main_step.h"
#include "desktop/page_transparency.h"
#include "desktop/window.h"
#include "native_player/gtk/video_view.h"
#include "native_player/gtk/gtk_player_host.h"
#include "native_player/reconcile/overlay_messages.h"
#include "native_player/reconcile/overlay_page.h"
#include "native_player/reconcile/reconciler.h"
#include "player_fixture.h"
#include "private_pulse.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"

namespace tv::player {
namespace {

using Clock = std::chrono::steady_clock;

// The overlay page: a red label with the data's text in its top-left corner.
constexpr const char* kOverlayPage = R"html(<!DOCTYPE html><html><body style="margin:0;background:transparent">
<div id="sub" style="position:absolute;left:10px;top:10px;width:120px;height:40px;background:rgb(255,0,0);
color:#fff;display:none"></div>
<script>window.overlaySetData = function (d) { var s = document.getElementById('sub');
  s.textContent = d.text; s.style.display = 'block'; };
document.addEventListener('click', function () {
  if (window.__tessarvoldeEditable !== true) return;
  window.webkit.messageHandlers.tessarvoldeOverlay.postMessage('{"type":"stageClick"}');
});</script></body></html>)html";

const StageRect kStage{100, 80, 640, 360};

struct WindowRgb {
  int r, g, b;
};

// Clicks the page's stage handler received, and those on the page around it.
int g_stage_clicks = 0;
int g_page_clicks = 0;
int g_page_keys = 0;

// The page: a blue ground and the stage element the video goes over.
rx::El StagePage(rx::Cx& cx) {
  cx.on_document("keydown", [](rx::Event&) { ++g_page_keys; });
  return rx::el("div")
      .style("position:fixed;left:0;top:0;right:0;bottom:0;background:rgb(32,80,160)")
      .on("click", [](rx::Event&) { ++g_page_clicks; })
      .children(rx::el("div")
                    .id("stage")
                    .style("position:absolute;left:100px;top:80px;width:640px;height:360px")
                    .on("click", [](rx::Event& e) {
                      ++g_stage_clicks;
                      e.stop_propagation();
                    }));
}

class PlayerWindowTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    // The pump is one per process: CTest runs each case in a process of its own.
    if (audio_pump::get()) GTEST_SKIP() << "the audio pump of this process exists already";
    if (GetParam()) {
      pulse_ = std::make_unique<testing::PrivatePulse>();
      ASSERT_TRUE(pulse_->running());
      setenv("PULSE_SERVER", pulse_->address().c_str(), 1);
      auto out = open_pulse_output();
      ASSERT_TRUE(out) << out.error().chain();
      ASSERT_TRUE(audio_pump::init_with(std::move(*out)));
    } else {
      ASSERT_TRUE(audio_pump::init_with(make_null_output()));
    }
    set_startup_overlay_page(kOverlayPage);
  }

  // Runs `scenario` inside the desktop host's window once its page shows the
  // stage, then closes the application.
  void in_host_window(const std::function<void()>& scenario) {
    desktop::AppConfig config;
    config.app_id = "org.tessarvolde.PlayerWindowTest";
    config.maximized = false;
    config.width = 1000;
    config.height = 600;
    config.root = [] { return rx::component(StagePage, "StagePage"); };
    config.on_window = [this, scenario] {
      auto& shell = dynamic_cast<desktop::GtkWindowShell&>(desktop::main_window());
      window_ = shell.gtk_window();
      page_ = shell.web_view();
      // Away from the corner where other tests' windows open on the shared
      // display, and raised before every grab and click.
      gtk_window_move(GTK_WINDOW(window_), 900, 450);
      // As the program does: the layers join the window's overlay, and the
      // main-thread step (the page's transparency, then the reconciler)
      // runs on every event of the window.
      ASSERT_TRUE(attach_player_to_main_window());
      desktop::add_page_transparency_step([] { reconcile_player(); });
      g_idle_add(
          [](gpointer data) -> gboolean {
            auto* self = static_cast<PlayerWindowTest*>(data);
            self->run_scenario();
            return G_SOURCE_REMOVE;
          },
          this);
      scenario_ = scenario;
    };
    char arg0[] = "player-window-test";
    char* argv[] = {arg0, nullptr};
    desktop::run_app(1, argv, std::move(config));
  }

  void run_scenario() {
    // The window is up and drawn, the page shows its stage, before any video
    // opens, as in the program.
    if (run_for([&] { return stage_in_page().has_value(); }, 20000, false)) {
      run_for(nullptr, 300, false);
      scenario_();
    } else {
      ADD_FAILURE() << "the page never showed its stage";
    }
    desired_state().set_desired_video(std::nullopt);
    desired_state().set_stage_rect(false, {});
    run_for([] { return process_player() == nullptr; }, 5000);
    g_application_quit(g_application_get_default());
  }

  // The stage element's rectangle as the page measures it, as the stage
  // relay reads it; none while the page has not drawn it.
  std::optional<StageRect> stage_in_page() {
    struct Answer {
      bool done = false;
      std::optional<StageRect> rect;
    };
    // Shared with the callback: a late answer after the deadline lands here.
    auto answer = std::make_shared<Answer>();
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(page_),
        "(() => { const e = document.getElementById('stage'); if (!e) return ''; "
        "const r = e.getBoundingClientRect(); return [r.x, r.y, r.width, r.height].join(','); })()",
        -1, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* res, gpointer data) {
          std::unique_ptr<std::shared_ptr<Answer>> out(static_cast<std::shared_ptr<Answer>*>(data));
          (*out)->done = true;
          JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, nullptr);
          if (!v) return;
          char* text = jsc_value_to_string(v);
          StageRect r{};
          if (text && std::sscanf(text, "%lf,%lf,%lf,%lf", &r.x, &r.y, &r.w, &r.h) == 4) (*out)->rect = r;
          g_free(text);
          g_object_unref(v);
        },
        new std::shared_ptr<Answer>(answer));
    run_for([&] { return answer->done; }, 5000, false);
    return answer->rect;
  }
  // What the stage relay does when the stage shows: measure, then wish.
  void relay_stage() {
    auto rect = stage_in_page();
    ASSERT_TRUE(rect);
    EXPECT_EQ(*rect, kStage);
    desired_state().set_stage_rect(true, *rect);
  }

  // Iterates the loop for `ms`, or until `done` (then `ms` is a bound, which
  // a slower build stretches); `with_steps` stands for input events, each of
  // which gives the main step a turn.
  bool run_for(const std::function<bool()>& done, int ms, bool with_steps = true) {
    const int run_ms = done ? testsupport::wait_bound_ms(ms) : ms;
    const auto end = Clock::now() + std::chrono::milliseconds(run_ms);
    guint wake = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool ok = false;
    while (Clock::now() < end) {
      if (with_steps) desktop::run_main_steps();
      g_main_context_iteration(nullptr, TRUE);
      if (done && done()) {
        ok = true;
        break;
      }
    }
    g_source_remove(wake);
    return ok;
  }
  // Raises the window and runs the X tool that `argv_at` makes for the
  // window's origin on screen; that origin.
  std::pair<int, int> with_window_on_top(const std::function<std::vector<std::string>(int, int)>& argv_at) {
    gdk_window_raise(gtk_widget_get_window(window_));
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(page_), &ox, &oy);
    base::RunOptions o;
    o.argv = argv_at(ox, oy);
    auto r = base::run(o);
    EXPECT_TRUE(r && r->exit_code == 0) << o.argv[0];
    return {ox, oy};
  }
  // One pixel of an X-level grab of the whole screen, in page coordinates.
  WindowRgb pixel(int x, int y) {
    testsupport::TempDir dir;
    const auto file = dir.path() / "screen.ppm";
    const auto [ox, oy] = with_window_on_top([&](int, int) {
      return std::vector<std::string>{"import", "-window", "root", "-depth", "8", "ppm:" + file.string()};
    });
    const std::string ppm = testsupport::read_text(file);
    // "P6\n<w> <h>\n255\n" then rows of RGB.
    int w = 0, h = 0, maxv = 0, header = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &maxv, &header) != 3) return {-1, -1, -1};
    const std::size_t at = static_cast<std::size_t>(header + 1) + (std::size_t(oy + y) * w + (ox + x)) * 3;
    if (at + 2 >= ppm.size()) return {-1, -1, -1};
    return {static_cast<unsigned char>(ppm[at]), static_cast<unsigned char>(ppm[at + 1]),
            static_cast<unsigned char>(ppm[at + 2])};
  }
  // Grabs the screen every quarter second (the loop runs freely in between:
  // a grab holds the X server) until the pixel is within 12 of `want`.
  bool shows(int x, int y, WindowRgb want, int ms = 15000) {
    WindowRgb got{};
    const auto end = Clock::now() + std::chrono::milliseconds(testsupport::wait_bound_ms(ms));
    while (Clock::now() < end) {
      run_for(nullptr, 250);
      got = pixel(x, y);
      if (std::abs(got.r - want.r) <= 12 && std::abs(got.g - want.g) <= 12 && std::abs(got.b - want.b) <= 12) {
        return true;
      }
    }
    ADD_FAILURE() << "at " << x << "," << y << " got " << got.r << "," << got.g << "," << got.b;
    return false;
  }
  // A real pointer click at a page point (XTest).
  void click_at(int x, int y) {
    with_window_on_top([&](int ox, int oy) {
      return std::vector<std::string>{"xdotool", "mousemove", std::to_string(ox + x), std::to_string(oy + y),
                                      "click", "1"};
    });
  }
  // True once the page's stage handler saw a click at that point.
  bool clicked_through(int x, int y) {
    const int before = g_stage_clicks;
    click_at(x, y);
    return run_for([&] { return g_stage_clicks > before; }, 5000);
  }
  // How far the clock and the published position moved during about `ms` of
  // no input at all, and the time that really passed meanwhile: on a loaded
  // machine the loop's last turn can end well after `ms`, so the clock is
  // held to the measured time, not to the time asked for.
  struct Moved {
    std::int64_t clock = 0;
    std::int64_t published = 0;
    std::int64_t elapsed = 0;
  };
  Moved moved_during(int ms) {
    const auto t0 = Clock::now();
    const std::int64_t c0 = process_player()->clock_ms(), p0 = PUBLISHED_SOURCE_MS.load();
    const auto r0 = attached_player_host()->video_layer()->rendered();
    const auto view = std::dynamic_pointer_cast<VideoView>(process_player()->view());
    const std::uint64_t v0 = view ? view->pictures() : 0;
    run_for(nullptr, ms, false);
    // 10 fps: the player hands the view every frame (half at least, a
    // slower build paints slower). The window draws the newest picture at
    // each of its paints, and its composite (page, overlay and video, all
    // on the software renderer) is what a whole parallel suite slows: there
    // the player still handed over 31 of 30 pictures while 9-19 paints
    // drew them, so the paints' floor is a quarter.
    EXPECT_TRUE(view);
    EXPECT_GE(view ? view->pictures() - v0 : 0, static_cast<std::uint64_t>(ms / 100 / 2 / testsupport::time_factor()));
    EXPECT_GE(attached_player_host()->video_layer()->rendered() - r0,
              static_cast<std::uint64_t>(ms / 100 / 4 / testsupport::time_factor()));
    const std::int64_t clock_moved = process_player()->clock_ms() - c0;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    // The position is published on the step turns that paints ask for; on a
    // loaded machine the last turn may lie a few frames back, so give the
    // next one (still without input) up to a second to come.
    run_for([&] { return PUBLISHED_SOURCE_MS.load() - p0 >= clock_moved - 100; }, 1000, false);
    return {clock_moved, std::min(PUBLISHED_SOURCE_MS.load() - p0, clock_moved), elapsed};
  }

  std::unique_ptr<testing::PrivatePulse> pulse_;
  GtkWidget* window_ = nullptr;
  GtkWidget* page_ = nullptr;
  std::function<void()> scenario_;
};

TEST_P(PlayerWindowTest, PlaysOverTheStageWithTheOverlayAboveAndThePageAround) {
  in_host_window([this] {
    DesiredPlayerState& desired = desired_state();
    relay_stage();
    desired.set_desired_overlay_data(R"({"text":"HELLO"})");
    desired.set_desired_video(testing::fixture("h264_aac.mp4"));
    ASSERT_TRUE(run_for([&] { return process_player() != nullptr; }, 20000));

    // A paused seek to 5 s shows frame 50: grey level 16 + 150 in video range.
    desired.set_desired_seek(5000);
    const int grey = static_cast<int>(std::lround((166 - 16) * 255.0 / 219.0));
    EXPECT_TRUE(shows(100 + 400, 80 + 200, {grey, grey, grey}));
    EXPECT_TRUE(shows(100 + 30, 80 + 25, {255, 0, 0}));  // the overlay's label above the video
    EXPECT_TRUE(shows(50, 500, {32, 80, 160}));          // the page outside the stage
    EXPECT_TRUE(clicked_through(100 + 400, 80 + 200));     // the layers let clicks reach the page

    // Play, then three seconds with no input: clock and published position move.
    desired.set_desired_playing(true);
    ASSERT_TRUE(run_for([&] { return !process_player() || process_player()->clock_ms() > 5100; }, 5000));
    const Moved normal = moved_during(3000);
    EXPECT_NEAR(normal.clock, normal.elapsed, 300);
    EXPECT_NEAR(normal.published, normal.elapsed, 300);

    // One and a half times as fast: 4.5 s of the video in 3 s.
    desired.set_desired_rate(1.5f);
    run_for(nullptr, 1000);  // the ring still holds half a second at the old speed
    const Moved fast = moved_during(3000);
    EXPECT_NEAR(fast.clock, fast.elapsed * 1.5, 450);
    EXPECT_NEAR(fast.published, fast.elapsed * 1.5, 450);

    // Hiding the stage keeps the player; clearing the video shows black.
    PlayerHandle* p = process_player();
    desired.set_stage_rect(false, {});
    run_for(nullptr, 100);
    EXPECT_EQ(process_player(), p);
    EXPECT_FALSE(gtk_widget_get_visible(attached_player_host()->video_widget()));
    relay_stage();
    desired.set_desired_video(std::nullopt);
    ASSERT_TRUE(run_for([&] { return process_player() == nullptr; }, 5000));
    EXPECT_TRUE(shows(100 + 400, 80 + 200, {0, 0, 0}));
  });
}

// The clip editor's preview edits on the overlay view: it then takes the
// pointer over its own rectangle (never the keyboard) and hands the page's
// messages on; beside it, and once editing ends, the page gets every click.
TEST_P(PlayerWindowTest, WhileEditingTheOverlayViewTakesThePointerOverItsRectangleOnly) {
  if (GetParam()) GTEST_SKIP() << "the sound output plays no part";
  in_host_window([this] {
    DesiredPlayerState& desired = desired_state();
    relay_stage();
    desired.set_desired_overlay_data(R"({"text":"HELLO"})");
    EXPECT_TRUE(shows(100 + 30, 80 + 25, {255, 0, 0}));
    std::vector<std::string> messages;
    set_overlay_message_handler([&](const std::string& json) { messages.push_back(json); });
    desired.set_overlay_editing(true);
    ASSERT_TRUE(run_for([] { return attached_player_host()->overlay_editing(); }, 5000));
    run_for(nullptr, 300);

    gtk_widget_grab_focus(page_);
    const int stage_before = g_stage_clicks;
    click_at(100 + 400, 80 + 200);
    EXPECT_TRUE(run_for([&] { return !messages.empty(); }, 5000)) << "the overlay page saw no click";
    EXPECT_EQ(messages.empty() ? "" : messages.front(), R"({"type":"stageClick"})");
    EXPECT_EQ(g_stage_clicks, stage_before);
    const int page_before = g_page_clicks;
    click_at(50, 500);
    EXPECT_TRUE(run_for([&] { return g_page_clicks > page_before; }, 5000)) << "the page beside it saw no click";
    GtkWidget* view = attached_player_host()->overlay_widget();
    EXPECT_FALSE(gtk_widget_has_focus(view));
    EXPECT_FALSE(gtk_widget_get_can_focus(view));
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window_)), page_) << "the keys left the page";
    const int keys_before = g_page_keys;
    with_window_on_top([](int, int) { return std::vector<std::string>{"xdotool", "key", "space"}; });
    EXPECT_TRUE(run_for([&] { return g_page_keys > keys_before; }, 5000)) << "a key after the click missed the page";

    // A dropdown's backdrop over the stage: its closing click is the page's.
    desired.set_stage_backdrop(true);
    ASSERT_TRUE(run_for([] { return !attached_player_host()->overlay_editing(); }, 5000));
    run_for(nullptr, 300);
    EXPECT_TRUE(clicked_through(100 + 400, 80 + 200));
    desired.set_stage_backdrop(false);

    desired.set_overlay_editing(false);
    run_for(nullptr, 300);
    const std::size_t seen = messages.size();
    EXPECT_TRUE(clicked_through(100 + 400, 80 + 200));
    EXPECT_EQ(messages.size(), seen);
    set_overlay_message_handler(nullptr);
  });
}

INSTANTIATE_TEST_SUITE_P(Outputs, PlayerWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SoundServerNullSink" : "NullOutput"; });

}  // namespace
}  // namespace tv::player
