// The root's one-time set-up on a headless host: the window maximised once,
// one line for an audio output that cannot start, the overlay window's page
// kept from the first mount, and the main-thread step registered per mount
// and removed with it.

#include "ui/shell/root_startup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/window.h"
#include "native_player/audio/pump.h"
#include "native_player/reconcile/overlay_page.h"
#include "native_player/reconcile/player_host.h"
#include "native_player/reconcile/reconciler.h"
#include "native_player/state/desired_state.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"

namespace tv {
namespace {

struct Probe {
  StartupHookOps ops;
  rx::Signal<int> rerender{0};
  std::vector<std::uint64_t> added, removed;
  std::vector<std::function<void()>> steps;
  int audio_inits = 0;
};
Probe* g_probe = nullptr;

rx::El RootWithHooks(rx::Cx& cx) {
  use_root_startup_hooks(cx, g_probe->ops);
  return rx::el("div").text(std::to_string(g_probe->rerender.read()));
}

class RootStartupTest : public ::testing::Test {
 protected:
  RootStartupTest() {
    desktop::set_main_window(&window_);
    g_probe = &probe_;
    probe_.ops.init_audio = [this] {
      ++probe_.audio_inits;
      return base::Status(base::Error("no default output device"));
    };
    probe_.ops.add_step = [this](std::function<void()> reconcile) {
      probe_.steps.push_back(std::move(reconcile));
      probe_.added.push_back(probe_.added.size() + 1);
      return probe_.added.back();
    };
    probe_.ops.remove_step = [this](std::uint64_t id) { probe_.removed.push_back(id); };
  }
  ~RootStartupTest() override {
    desktop::set_main_window(nullptr);
    g_probe = nullptr;
  }

  int audio_lines() const {
    const auto lines = diag_.lines();
    return static_cast<int>(std::count(
        lines.begin(), lines.end(), "[main] audio pump init failed: no default output device"));
  }

  desktop::FakeWindow window_;
  Probe probe_;
  testsupport::DiagCapture diag_;
  rx::headless::HeadlessHost host_;
};

TEST_F(RootStartupTest, FirstRenderOnlyThenAgainForARemountedRoot) {
  host_.mount(rx::component(RootWithHooks));
  EXPECT_EQ(window_.maximize_requests, 1);
  EXPECT_EQ(audio_lines(), 1);
  EXPECT_EQ(player::startup_overlay_page(), default_overlay_page());
  EXPECT_EQ(probe_.added, std::vector<std::uint64_t>{1});

  // The user shrinks the window; later renders leave it and everything else.
  window_.is_maximized = false;
  probe_.rerender.set(1);
  host_.settle();
  EXPECT_EQ(rx::headless::text_content(host_.get("div")), "1");
  EXPECT_EQ(window_.maximize_requests, 1);
  EXPECT_EQ(probe_.audio_inits, 1);
  EXPECT_EQ(probe_.added.size(), 1u);
  EXPECT_TRUE(probe_.removed.empty());

  // A remount: the old step goes with the old root, the new root registers
  // its own, starts the audio again and leaves the overlay page alone (here
  // one set meanwhile, which the remount must not overwrite).
  player::set_startup_overlay_page("<html>another</html>");
  window_.is_maximized = true;
  host_.runtime().unmount_all();
  EXPECT_EQ(probe_.removed, std::vector<std::uint64_t>{1});
  host_.mount(rx::component(RootWithHooks));
  EXPECT_EQ(probe_.added, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(window_.maximize_requests, 1);  // already maximised
  EXPECT_EQ(probe_.audio_inits, 2);
  EXPECT_EQ(audio_lines(), 2);
  EXPECT_EQ(player::startup_overlay_page(), "<html>another</html>");
}

// What the process reconciler asks of the window, recorded.
struct StageHost final : player::PlayerHost {
  bool layer = false, shown = false;
  std::optional<StageRect> placed;
  std::optional<std::string> overlay_html;

  bool has_main_window() override { return true; }
  bool video_layer_exists() override { return layer; }
  base::Status create_video_layer() override {
    layer = true;
    return base::ok_status();
  }
  void place_video_layer(const StageRect& r) override { placed = r; }
  void show_video_layer(bool s) override { shown = s; }
  void install_view(player::PlayerHandle&) override {}
  void show_placeholder() override {}
  bool overlay_exists() override { return overlay_html.has_value(); }
  void create_overlay(const std::string& html) override { overlay_html = html; }
  void place_overlay(const StageRect&) override {}
  void show_overlay(bool) override {}
  void run_overlay_script(const std::string&) override {}
  std::string overlay_title() override { return {}; }
  int overlay_loads() override { return 0; }
  void set_overlay_editing(bool) override {}
  void set_overlay_message_sink(std::function<void(const std::string&)>) override {}
};

// The registered step is what moves the player's layers: each turn follows
// the stage wish as it stands, and the overlay view opens on the shell's page.
TEST_F(RootStartupTest, TheStepFollowsTheStageWishEachTurn) {
  static StageHost stage_host;  // outlives the process reconciler that holds it
  player::install_process_reconciler(stage_host);
  host_.mount(rx::component(RootWithHooks));
  ASSERT_EQ(probe_.steps.size(), 1u);

  struct Turn {
    bool visible;
    StageRect rect;
    bool shown;
  };
  const Turn turns[] = {
      {false, {}, false},
      {true, {10, 20, 640, 360}, true},
      {true, {0, 0, 320, 180}, true},
      {false, {1, 2, 3, 4}, false},
  };
  for (const Turn& t : turns) {
    player::desired_state().set_stage_rect(t.visible, t.rect);
    probe_.steps[0]();
    EXPECT_EQ(stage_host.shown, t.shown) << t.rect.w;
    if (t.visible) {
      EXPECT_EQ(stage_host.placed, t.rect);
    }
  }
  EXPECT_EQ(stage_host.overlay_html, player::startup_overlay_page());
}

// A wish written while nothing else happens in the window (a seek from the
// page while paused: no event, no picture rendering) asks for a step turn
// itself, so the reconciler forwards it; once the root is gone it asks nothing.
TEST_F(RootStartupTest, AWishAsksForATurnWhileTheRootIsMounted) {
  static StageHost stage_host;
  player::install_process_reconciler(stage_host);
  int requests = 0;
  probe_.ops.request_step = [this, &requests] {
    ++requests;
    for (auto& step : probe_.steps) step();  // the turn the main loop would give
  };
  host_.mount(rx::component(RootWithHooks));
  player::desired_state().set_stage_rect(true, {0, 0, 640, 360});
  const int after_rect = requests;
  EXPECT_GE(after_rect, 1);

  player::desired_state().set_desired_seek(12000);
  EXPECT_EQ(requests, after_rect + 1);
  EXPECT_EQ(player::desired_state().take_desired_seek(), std::nullopt);  // the turn took it
  player::desired_state().arrow_seek(1, 0, 60000);
  EXPECT_EQ(requests, after_rect + 2);
  EXPECT_EQ(player::desired_state().take_desired_seek(), std::nullopt);

  host_.runtime().unmount_all();
  player::desired_state().set_desired_seek(3000);
  EXPECT_EQ(requests, after_rect + 2);
  EXPECT_EQ(player::desired_state().take_desired_seek(), std::optional<std::int64_t>(3000));
  player::desired_state().set_stage_rect(false, {});
}

// The real start: the process's one output starts on the first call (the
// null output when no sound server answers); a second call, as a remounted
// root makes, finds it running and succeeds without starting another.
TEST(StartAudioOutput, StartsOncePerProcess) {
  if (player::audio_pump::get()) GTEST_SKIP() << "this process's pump was started elsewhere";
  EXPECT_TRUE(start_audio_output());
  player::Pump* pump = player::audio_pump::get();
  ASSERT_NE(pump, nullptr);
  EXPECT_TRUE(start_audio_output());
  EXPECT_EQ(player::audio_pump::get(), pump);
}

}  // namespace
}  // namespace tv
