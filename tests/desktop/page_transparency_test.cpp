/*
 * Calls a step repeatedly against a fake list of windows and checks what it marks, logs and calls
 * back. While the list is empty the set-up stays pending; once there is a window it is settled by
 * one attempt, successful or not, so later calls add no second line. The callback still runs on
 * each call, except off the main thread.
 */
#include "desktop/page_transparency.h"

#include <gtest/gtest.h>

#include "support/testsupport.h"

namespace tv::desktop {
namespace {

struct FakeToplevel {
  bool visible = true;
  bool toolkit_own = false;  // a popup or tooltip
  bool transparent = false;
};

class FakeTarget final : public StepTarget {
 public:
  bool on_main_thread() const override { return main_thread; }
  std::size_t window_count() const override { return windows.size(); }
  // Yields the first window that is shown and not the toolkit's own: for a hidden one, a popup and
  // a plain one, index 2.
  std::optional<std::size_t> find_visible_window() const override {
    for (std::size_t i = 0; i < windows.size(); ++i)
      if (windows[i].visible && !windows[i].toolkit_own) return i;
    return std::nullopt;
  }
  void make_window_transparent(std::size_t w) override { windows[w].transparent = true; }

  bool main_thread = true;
  std::vector<FakeToplevel> windows;
};

constexpr const char* kApplied = "[main] main window made transparent";

TEST(PageTransparencyTest, OutcomesOfTheSetUp) {
  struct Case {
    const char* what;
    std::vector<FakeToplevel> windows;
    bool main_thread;
    std::vector<std::string> lines;  // over three calls
    int reconciles;
  };
  const Case cases[] = {
      {"no window yet", {}, true, {}, 3},
      {"the main window", {FakeToplevel{}}, true, {kApplied}, 3},
      {"after a hidden and a popup window",
       {FakeToplevel{.visible = false}, FakeToplevel{.toolkit_own = true}, FakeToplevel{}}, true,
       {kApplied}, 3},
      {"only hidden or toolkit windows",
       {FakeToplevel{.visible = false}, FakeToplevel{.toolkit_own = true}}, true,
       {"[main] webview transparency error: no visible app window found among 2"}, 3},
      {"off the main thread", {FakeToplevel{}}, false,
       {"[main] webview transparency error: step_a must run on the main thread"}, 0},
  };
  for (const auto& c : cases) {
    FakeTarget target;
    target.windows = c.windows;
    target.main_thread = c.main_thread;
    int reconciles = 0;
    MainStep step(target, [&] { ++reconciles; });
    testsupport::DiagCapture diag;
    for (int i = 0; i < 3; ++i) step();
    EXPECT_EQ(diag.lines(), c.lines) << c.what;
    EXPECT_EQ(reconciles, c.reconciles) << c.what;
    // True after the two error cases as well: it tells that the set-up is over, not that a window
    // was changed.
    EXPECT_EQ(step.transparency_applied(), !c.windows.empty()) << c.what;
  }
}

TEST(PageTransparencyTest, SetUpWaitsForTheFirstWindow) {
  FakeTarget target;
  MainStep step(target, {});
  testsupport::DiagCapture diag;
  // With no window this call logs nothing and settles nothing, so the window added next is still
  // handled.
  step();
  EXPECT_FALSE(step.transparency_applied());
  target.windows.push_back(FakeToplevel{});
  step();
  step();
  EXPECT_TRUE(target.windows[0].transparent);
  EXPECT_EQ(diag.lines(), std::vector<std::string>{kApplied});
}

}  // namespace
}  // namespace tv::desktop
