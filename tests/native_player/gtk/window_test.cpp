// The player in a real window under Xvfb: a page with a stage element, the
// desired state set the way the stage relay sets it, real builds, GL views
// and the overlay page; checked by X-level screen grabs and by the clock.

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "base/process.h"
#include "desktop/main_step.h"
#include "native_player/gtk/gtk_player_host.h"
#include "native_player/reconcile/overlay_page.h"
#include "native_player/reconcile/reconciler.h"
#include "player_fixture.h"
#include "private_pulse.h"
#include "reactive/async/glib_loop.h"
#include "support/testsupport.h"

namespace tv::player {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPage = R"html(<!DOCTYPE html><html><body style="margin:0;background:rgb(32,80,160)">
<div id="stage" style="position:absolute;left:100px;top:80px;width:640px;height:360px"></div>
<script>document.getElementById('stage').addEventListener('click', () => { document.title = 'clicked'; });</script>
</body></html>)html";

// The overlay page: a red label with the data's text in its top-left corner.
constexpr const char* kOverlayPage = R"html(<!DOCTYPE html><html><body style="margin:0;background:transparent">
<div id="sub" style="position:absolute;left:10px;top:10px;width:120px;height:40px;background:rgb(255,0,0);
color:#fff;display:none"></div>
<script>window.overlaySetData = function (d) { var s = document.getElementById('sub');
  s.textContent = d.text; s.style.display = 'block'; };</script></body></html>)html";

const StageRect kStage{100, 80, 640, 360};

struct Rgb {
  int r, g, b;
};

class PlayerWindowTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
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
    loop_ = std::make_unique<rx::GlibLoop>();
    set_startup_overlay_page(kOverlayPage);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window_), 1000, 600);
    // Away from the corner where other tests' windows open on the shared
    // display, and raised before every grab and click.
    gtk_window_move(GTK_WINDOW(window_), 900, 450);
    GtkWidget* overlay = gtk_overlay_new();
    page_ = webkit_web_view_new();
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(page_), kPage, nullptr);
    gtk_container_add(GTK_CONTAINER(overlay), page_);
    gtk_container_add(GTK_CONTAINER(window_), overlay);
    gtk_widget_show_all(window_);

    host_ = std::make_unique<GtkPlayerHost>(GTK_OVERLAY(overlay), page_);
    desired_ = std::make_unique<DesiredPlayerState>(base::clock(), [this](const std::string& path, std::int64_t start) {
      std::thread([this, path, start] {
        BuildEnv env;
        env.make_view = [](std::uint32_t w, std::uint32_t h) -> base::Result<std::shared_ptr<FrameView>> {
          return std::shared_ptr<FrameView>(GlView::create(w, h));
        };
        auto p = build_player(path, start, env);
        if (p) built_.deposit(path, std::move(*p));
      }).detach();
    });
    rec_ = std::make_unique<Reconciler>(Reconciler::Parts{*desired_, built_, *host_, base::clock(), nullptr, 30});
    // The window is up and drawn before any video opens, as in the program.
    run_for([&] { return webkit_web_view_get_estimated_load_progress(WEBKIT_WEB_VIEW(page_)) >= 1.0; }, 10000,
            false);
    run_for(nullptr, 300, false);
    step_ = desktop::add_main_step([this] {
      const StageWish s = desired_->stage();
      rec_->tick(s.visible, s.rect);
    });
  }
  void TearDown() override {
    if (!rec_) return;
    desktop::remove_main_step(step_);
    rec_.reset();
    host_.reset();
    gtk_widget_destroy(window_);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    loop_.reset();
  }

  // Iterates the loop for `ms`, or until `done`; `with_steps` stands for
  // input events, each of which gives the main step a turn.
  bool run_for(const std::function<bool()>& done, int ms, bool with_steps = true) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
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
    gdk_window_get_origin(gtk_widget_get_window(window_), &ox, &oy);
    base::RunOptions o;
    o.argv = argv_at(ox, oy);
    auto r = base::run(o);
    EXPECT_TRUE(r && r->exit_code == 0) << o.argv[0];
    return {ox, oy};
  }
  // One pixel of an X-level grab of the whole screen, in window coordinates.
  Rgb pixel(int x, int y) {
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
  bool shows(int x, int y, Rgb want, int ms = 15000) {
    Rgb got{};
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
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
  // A real pointer click at a window point (XTest); true once the page saw it.
  bool clicked_through(int x, int y) {
    with_window_on_top([&](int ox, int oy) {
      return std::vector<std::string>{"xdotool", "mousemove", std::to_string(ox + x), std::to_string(oy + y),
                                      "click", "1"};
    });
    return run_for(
        [&] {
          const char* t = webkit_web_view_get_title(WEBKIT_WEB_VIEW(page_));
          return t && std::string(t) == "clicked";
        },
        5000);
  }
  // The clock and the published position after `ms` of no input at all.
  std::pair<std::int64_t, std::int64_t> moved_during(int ms) {
    const std::int64_t c0 = rec_->player()->clock_ms(), p0 = PUBLISHED_SOURCE_MS.load();
    const auto r0 = host_->video_layer()->rendered();
    run_for(nullptr, ms, false);
    EXPECT_GT(host_->video_layer()->rendered() - r0, static_cast<std::uint64_t>(ms / 100 / 2));  // 10 fps, half at least
    const std::int64_t clock_moved = rec_->player()->clock_ms() - c0;
    // The position is published on the step turns that paints ask for; on a
    // loaded machine the last turn may lie a few frames back, so give the
    // next one (still without input) up to a second to come.
    run_for([&] { return PUBLISHED_SOURCE_MS.load() - p0 >= clock_moved - 100; }, 1000, false);
    return {clock_moved, std::min(PUBLISHED_SOURCE_MS.load() - p0, clock_moved)};
  }

  std::unique_ptr<testing::PrivatePulse> pulse_;
  std::unique_ptr<rx::GlibLoop> loop_;
  GtkWidget* window_ = nullptr;
  GtkWidget* page_ = nullptr;
  std::unique_ptr<GtkPlayerHost> host_;
  BuiltSlot built_;
  std::unique_ptr<DesiredPlayerState> desired_;
  std::unique_ptr<Reconciler> rec_;
  std::uint64_t step_ = 0;
};

TEST_P(PlayerWindowTest, PlaysOverTheStageWithTheOverlayAboveAndThePageAround) {
  desired_->set_stage_rect(true, kStage);
  desired_->set_desired_overlay_data(R"({"text":"HELLO"})");
  desired_->set_desired_video(testing::fixture("h264_aac.mp4"));
  ASSERT_TRUE(run_for([&] { return rec_->player() != nullptr; }, 20000));

  // A paused seek to 5 s shows frame 50: grey level 16 + 150 in video range.
  desired_->set_desired_seek(5000);
  const int grey = static_cast<int>(std::lround((166 - 16) * 255.0 / 219.0));
  EXPECT_TRUE(shows(100 + 400, 80 + 200, {grey, grey, grey}));
  EXPECT_TRUE(shows(100 + 30, 80 + 25, {255, 0, 0}));  // the overlay's label above the video
  EXPECT_TRUE(shows(50, 500, {32, 80, 160}));          // the page outside the stage
  EXPECT_TRUE(clicked_through(100 + 400, 80 + 200));     // the layers let clicks reach the page

  // Play, then three seconds with no input: clock and published position move.
  desired_->set_desired_playing(true);
  ASSERT_TRUE(run_for([&] { return !rec_->player() || rec_->player()->clock_ms() > 5100; }, 5000));
  auto [clock_moved, published_moved] = moved_during(3000);
  EXPECT_NEAR(clock_moved, 3000, 300);
  EXPECT_NEAR(published_moved, 3000, 300);

  // One and a half times as fast: 4.5 s of the video in 3 s.
  desired_->set_desired_rate(1.5f);
  run_for(nullptr, 1000);  // the ring still holds half a second at the old speed
  auto [fast_moved, fast_published] = moved_during(3000);
  EXPECT_NEAR(fast_moved, 4500, 450);
  EXPECT_NEAR(fast_published, 4500, 450);

  // Hiding the stage keeps the player; clearing the video shows black.
  PlayerHandle* p = rec_->player();
  desired_->set_stage_rect(false, {});
  run_for(nullptr, 100);
  EXPECT_EQ(rec_->player(), p);
  EXPECT_FALSE(gtk_widget_get_visible(host_->video_widget()));
  desired_->set_stage_rect(true, kStage);
  desired_->set_desired_video(std::nullopt);
  ASSERT_TRUE(run_for([&] { return rec_->player() == nullptr; }, 5000));
  EXPECT_TRUE(shows(100 + 400, 80 + 200, {0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Outputs, PlayerWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SoundServerNullSink" : "NullOutput"; });

}  // namespace
}  // namespace tv::player
