// The account picker in a real page with the real stylesheet, at the size a
// window keeps unplaced and at full HD: the open panel lies under the
// trigger, above what follows it, wholly inside the window, and its chosen
// rows carry the check mark. Pictures of it are kept in the build folder.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "page_fixture.h"
#include "reactive/reactive.h"
#include "ui/root/app.h"
#include "ui/social/account_picker.h"
#include "ui/support/page_snapshot.h"

namespace tv {
namespace {

using base::json::Json;

// PickerPage takes no props, so the test hands it the selection through this pointer. It must be
// set before the page is mounted, because PickerPage dereferences it without a check.
rx::Signal<std::set<std::string>>* g_selected = nullptr;

// Mounts three pickers: one with options, one loading and one empty. The one with options comes
// first because the test's querySelector calls take the first match. The paragraph right after it
// is what the open panel has to cover.
rx::El PickerPage(rx::Cx&) {
  const std::vector<AccountOption> options = {{"x1", "@ann_posts"},
                                              {"x2", "@bob"},
                                              {"z1", "TikTok · cy.makes.videos"},
                                              {"z2", "YouTube · Dee's long channel name that goes on"}};
  return rx::frag(rx::style_el(global_stylesheet()),
                  rx::el("div").style("padding: 2rem; display: flex; flex-direction: column; gap: 1rem;").children(
                      rx::component(AccountPickerDropdown, AccountPickerProps{options, *g_selected, false, {}},
                                    "AccountPickerDropdown"),
                      rx::el("p").text("The post's text follows the picker."),
                      rx::component(AccountPickerDropdown, AccountPickerProps{{}, *g_selected, true, {}},
                                    "AccountPickerDropdown"),
                      rx::component(AccountPickerDropdown, AccountPickerProps{{}, *g_selected, false, {}},
                                    "AccountPickerDropdown")));
}

class AccountPickerPageTest : public desktop::testing::PageTest {
 protected:
  // The base teardown runs first, while the pointer is still valid: a failed ASSERT leaves the
  // test before unmount_all, and a page still mounted could render PickerPage again.
  void TearDown() override {
    PageTest::TearDown();
    g_selected = nullptr;
  }
  rx::Signal<std::set<std::string>> selected_;
};

TEST_F(AccountPickerPageTest, TheOpenPanelFloatsUnderTheTriggerInsideTheWindow) {
  // Each round mounts a fresh page and unmounts it at the end, so the panel and its trigger are
  // measured at one window size only.
  for (auto [w, h] : {std::pair{900, 600}, std::pair{1920, 1080}}) {
    SCOPED_TRACE(w);
    g_selected = &selected_;
    selected_.set({"x2", "z2"});
    gtk_widget_set_size_request(host_->widget(), w, h);
    host_->runtime().mount(rx::component(PickerPage, "PickerPage"));
    // The page renders on its own time, so the test waits for the trigger to exist before it asks
    // anything of it.
    ASSERT_TRUE(wait_for([&] { return js("!!document.querySelector('.acct-picker-trigger')") == Json(true); }));
    EXPECT_EQ(js("document.querySelector('.acct-picker-label').textContent"), Json("@bob +1 more"));
    // The trailing "true" gives the script a plain value to return, as click() itself yields
    // undefined.
    js("document.querySelector('.acct-picker-trigger').click(); true");
    ASSERT_TRUE(wait_for([&] { return js("document.querySelectorAll('.acct-picker-row').length") == Json(4); }));
    // Position alone does not prove that the panel is on top. The script therefore asks which
    // element is hit at a point over the paragraph, 5 px from its left edge and at half its
    // height; it must lie inside the panel.
    EXPECT_EQ(js("(() => {"
                 " const t = document.querySelector('.acct-picker-trigger').getBoundingClientRect();"
                 " const p = document.querySelector('.acct-picker-panel').getBoundingClientRect();"
                 " const text = document.querySelector('p').getBoundingClientRect();"
                 " const top = document.elementFromPoint(text.left + 5, text.top + text.height / 2);"
                 " return p.top >= t.bottom && p.left === t.left && p.right <= innerWidth &&"
                 "   p.bottom <= innerHeight && !!top.closest('.acct-picker-panel'); })()"),
              Json(true));
    // Names are joined in page order, so this checks both which rows are marked and that they keep
    // the order of the options.
    EXPECT_EQ(js("[...document.querySelectorAll('.acct-picker-row.selected .acct-picker-name')]"
                 ".map(e => e.textContent).join('|')"),
              Json("@bob|YouTube · Dee's long channel name that goes on"));
    EXPECT_EQ(js("document.querySelector('.posts-loading').textContent"), Json("Loading accounts…"));
    EXPECT_EQ(js("document.querySelector('.posts-empty button').textContent"), Json("Connect an account"));
    EXPECT_TRUE(save_page_snapshot(host_->widget(), "account-picker-" + std::to_string(w) + ".png"));
    // The backdrop covers the page: a click beside the panel closes it.
    js("document.elementFromPoint(innerWidth - 5, innerHeight - 5).click(); true");
    EXPECT_TRUE(wait_for([&] { return js("!!document.querySelector('.acct-picker-panel')") == Json(false); }));
    EXPECT_TRUE(save_page_snapshot(host_->widget(), "account-picker-closed-" + std::to_string(w) + ".png"));
    host_->runtime().unmount_all();
  }
}

}  // namespace
}  // namespace tv
