/*
 * Checks the application menu at three levels: the model as plain data, its installation on the
 * main window, and the handling of single events. The first test reads the model with no window at
 * all. The second puts a counting window in place as the main window, builds the menu twice and
 * sends an activation through the window to whichever handler is registered. The last calls the
 * event function directly, so it needs neither a window nor a built menu.
 */
#include "ui/shell/app_menu.h"

#include <gtest/gtest.h>

#include "desktop/window.h"
#include "support/testsupport.h"

namespace tv {
namespace {

using desktop::MenuRole;

// A window that counts the menus it is given.
class CountingWindow final : public desktop::Window {
 public:
  void set_title(std::string_view) override {}
  void set_min_size(int, int) override {}
  double zoom() const override { return 1.0; }
  void set_zoom(double) override {}
  void raise() override {}
  bool minimized() const override { return false; }
  bool visible() const override { return true; }
  void set_menus(const std::vector<desktop::Menu>& m) override {
    ++installs;
    menus = m;
  }
  int installs = 0;
  std::vector<desktop::Menu> menus;
};

TEST(AppMenuTest, Model) {
  const auto menus = app_menu_model();
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[0].label, "Tessarvolde");
  EXPECT_EQ(menus[1].label, "Edit");
  struct Row {
    MenuRole role;
    std::string id, label, accel;
  };
  // Row has no operator==, so the items are copied into it and compared field by field; a mismatch
  // then names the field, and the streamed index names the item.
  auto rows = [](const desktop::Menu& m) {
    std::vector<Row> out;
    for (const auto& i : m.items) out.push_back({i.role, i.id, i.label, i.accel});
    return out;
  };
  const std::vector<Row> app = {
      {MenuRole::About, "", "About Tessarvolde", ""},
      {MenuRole::Custom, "tessarvolde.check_updates", "Check for Updates...", ""},
      {MenuRole::Separator, "", "", ""},
      {MenuRole::Custom, "tessarvolde.preferences", "Settings...", "<Primary>comma"},
      {MenuRole::Separator, "", "", ""},
      {MenuRole::Hide, "", "Hide Tessarvolde", ""},
      {MenuRole::Separator, "", "", ""},
      {MenuRole::Quit, "", "Quit Tessarvolde", ""},
  };
  const auto got = rows(menus[0]);
  // Has to stop the test on a mismatch, since the loop below indexes both lists up to the expected
  // size.
  ASSERT_EQ(got.size(), app.size());
  for (std::size_t i = 0; i < app.size(); ++i) {
    EXPECT_EQ(got[i].role, app[i].role) << i;
    EXPECT_EQ(got[i].id, app[i].id) << i;
    EXPECT_EQ(got[i].label, app[i].label) << i;
    EXPECT_EQ(got[i].accel, app[i].accel) << i;
  }
  EXPECT_EQ(menus[0].items[0].about_name, "Tessarvolde");
  EXPECT_EQ(menus[0].items[0].about_version, "0.10.29");
  std::vector<MenuRole> edit;
  for (const auto& i : menus[1].items) edit.push_back(i.role);
  EXPECT_EQ(edit, (std::vector<MenuRole>{MenuRole::Undo, MenuRole::Redo, MenuRole::Separator,
                                          MenuRole::Cut, MenuRole::Copy, MenuRole::Paste,
                                          MenuRole::SelectAll}));
}

// The first build must return true, so this test relies on nothing earlier in the same process
// having built the menu.
TEST(AppMenuTest, BuiltOncePerProcessAndNewHandlersStillHear) {
  CountingWindow window;
  desktop::set_main_window(&window);
  EXPECT_TRUE(build_app_menu());
  EXPECT_FALSE(build_app_menu());  // a second mounting of the root
  EXPECT_EQ(window.installs, 1);

  int opened_first = 0, opened_second = 0;
  const auto first = install_menu_handler({.open_preferences = [&] { ++opened_first; }});
  // Stands for a root that goes away: with its handler removed, the activation below must reach
  // only the second one, though the menu was installed before either.
  window.remove_event_handler(first);
  install_menu_handler({.open_preferences = [&] { ++opened_second; }});
  desktop::WindowEvent e{desktop::WindowEvent::Kind::MenuActivated};
  e.menu_id = "tessarvolde.preferences";
  window.emit(e);
  EXPECT_EQ(opened_first, 0);
  EXPECT_EQ(opened_second, 1);
  // The window is a local of this test, so the global pointer is cleared before it dies.
  desktop::set_main_window(nullptr);
}

TEST(AppMenuTest, HandlerTable) {
  int preferences = 0;
  MenuTargets targets{.open_preferences = [&] { ++preferences; }};
  struct Case {
    desktop::WindowEvent::Kind kind;
    std::string id;
    int preferences;
    std::vector<std::string> lines;
  };
  using K = desktop::WindowEvent::Kind;
  // The repeated row shows that a second activation counts again. An unknown id is still logged
  // but opens nothing, while another kind of event carrying the preferences id does neither.
  const Case cases[] = {
      {K::MenuActivated, "tessarvolde.preferences", 1, {"[menu] menu event id=tessarvolde.preferences"}},
      {K::MenuActivated, "tessarvolde.preferences", 1, {"[menu] menu event id=tessarvolde.preferences"}},
      {K::MenuActivated, "something.else", 0, {"[menu] menu event id=something.else"}},
      {K::FocusChanged, "tessarvolde.preferences", 0, {}},
  };
  for (const auto& c : cases) {
    preferences = 0;
    desktop::WindowEvent e{c.kind};
    e.menu_id = c.id;
    // Made anew for each case, so the lines compared are that case's alone.
    testsupport::DiagCapture diag;
    handle_menu_event(e, targets);
    EXPECT_EQ(preferences, c.preferences) << c.id;
    EXPECT_EQ(diag.lines(), c.lines) << c.id;
  }
}

}  // namespace
}  // namespace tv
