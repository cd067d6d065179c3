// The sidebar in a real page: its rules parse and place the resize handle,
// and one drag of the handle runs the page script with real mouse events.

#include <gtest/gtest.h>

#include "app/preferences.h"
#include "app/workspaces.h"
#include "page_fixture.h"
#include "sidebar_fixture.h"
#include "ui/root/app.h"

namespace tv {
namespace {

using base::json::Json;

sidebar_test::FakeRoot* g_sidebar_root = nullptr;

rx::El StyledSidebar(rx::Cx& cx) {
  SidebarInputs in = g_sidebar_root->inputs();
  auto state = use_sidebar_state(cx, in, g_sidebar_root->hooks);
  return rx::frag(rx::style_el(global_stylesheet()),
                  rx::el("div").cls("app").child(sidebar_pane(in, *state)));
}

class SidebarPageTest : public desktop::testing::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    create_default_workspace();
    g_sidebar_root = &root_;
    root_.width.set(200);
    host_->runtime().mount(rx::component(StyledSidebar, "StyledSidebar"));
    ASSERT_TRUE(wait_for([&] { return js("!!document.querySelector('.sidebar-resize-handle')") == Json(true); }));
  }
  void TearDown() override {
    if (host_) host_->runtime().unmount_all();
    g_sidebar_root = nullptr;
    PageTest::TearDown();
  }
  // Real mouse events on the page: a press on the handle, moves on the
  // document, a release.
  void mouse(const std::string& type, double x) {
    js("(() => { const t = " + std::string(type == "mousedown" ? "document.querySelector('.sidebar-resize-handle')"
                                                                : "document") +
       "; t.dispatchEvent(new MouseEvent('" + type + "', {bubbles: true, cancelable: true, clientX: " +
       std::to_string(x) + ", clientY: 10})); return true; })()");
    drain();
  }
  testsupport::TempHome home_;
  sidebar_test::FakeRoot root_;
};

TEST_F(SidebarPageTest, RulesPlaceTheHandleAndTheWidth) {
  EXPECT_EQ(js("getComputedStyle(document.querySelector('.sidebar')).width"), Json("200px"));
  EXPECT_EQ(js("getComputedStyle(document.querySelector('.sidebar-resize-handle')).position"), Json("absolute"));
  EXPECT_EQ(js("getComputedStyle(document.querySelector('.sidebar-resize-handle')).right"), Json("-12px"));
  EXPECT_EQ(js("getComputedStyle(document.querySelector('.sidebar-resize-handle')).cursor"), Json("col-resize"));
  EXPECT_EQ(js("getComputedStyle(document.querySelector('.chrome-footer-btn .ws-dot')).width"), Json("8px"));
  EXPECT_EQ(js("getComputedStyle(document.querySelector('.workspace-avatar')).borderTopLeftRadius"), Json("50%"));
}

TEST_F(SidebarPageTest, ADragClampsAndTheReleaseSavesTheWidth) {
  struct Case {
    double move_to;
    const char* width;
  } cases[] = {{-500, "160px"}, {2000, "480px"}, {100 + 37, "237px"}};
  for (const Case& c : cases) {
    root_.width.set(200);
    drain();
    mouse("mousedown", 100);
    mouse("mousemove", 100);  // the first move only sets where the drag starts
    EXPECT_EQ(root_.width.peek(), 200u);
    mouse("mousemove", c.move_to);
    ASSERT_TRUE(wait_for([&] {
      return js("getComputedStyle(document.querySelector('.sidebar')).width") == Json(c.width);
    })) << c.width;
    mouse("mouseup", c.move_to);
    ASSERT_TRUE(wait_for([&] { return read_root_prefs().sidebar_width.has_value() &&
                                      std::to_string(*read_root_prefs().sidebar_width) + "px" == c.width; }));
    // After the release the document no longer drives the width.
    mouse("mousemove", c.move_to + 50);
    EXPECT_EQ(js("getComputedStyle(document.querySelector('.sidebar')).width"), Json(c.width));
  }
}

}  // namespace
}  // namespace tv
