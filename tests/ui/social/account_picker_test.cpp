// The account picker on a headless host: its trigger label, choosing rows
// with the panel staying open, the backdrop, the loading and empty texts,
// and "Connect an account" opening the web account page.

#include "ui/social/account_picker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "app/backend/local_backend_fixture.h"
#include "app/backend/rest.h"
#include "app/backend/signed_in_device.h"
#include "app/workspaces.h"
#include "desktop/platform.h"
#include "support/testsupport.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv {
namespace {

using rx::headless::DomNode;
using rx::headless::HeadlessHost;
using rx::headless::query;
using rx::headless::text_content;

const std::vector<AccountOption> kFour = {{"x1", "@ann"}, {"x2", "@bob"}, {"z3", "TikTok · cy"}, {"z4", "YouTube · dee"}};

// The label names the first chosen option in option order and counts the other chosen options.
// With x1, z3, z4 and "gone" selected, three options match, giving "@ann +2 more"; the unknown id
// is not counted. Options are counted rather than ids, so one id shared by two options gives "+1
// more".
TEST(AccountPicker, TriggerLabel) {
  const std::vector<AccountOption> shared_id = {{"x1", "@ann"}, {"x1", "@ann again"}, {"x2", "@bob"}};
  const struct {
    const char* name;
    std::vector<AccountOption> options;
    std::set<std::string> selected;
    const char* label;
  } cases[] = {
      {"nothing chosen", kFour, {}, "Select account"},
      {"only an unknown id", kFour, {"gone"}, "Select account"},
      {"one", kFour, {"z4"}, "YouTube · dee"},
      {"two, named by option order", kFour, {"z4", "x2"}, "@bob +1 more"},
      {"three and an unknown id", kFour, {"x1", "z3", "z4", "gone"}, "@ann +2 more"},
      {"two options sharing an id both count", shared_id, {"x1"}, "@ann +1 more"},
      {"no options", {}, {"x1"}, "Select account"},
  };
  for (const auto& c : cases) EXPECT_EQ(account_picker_label(c.options, c.selected), c.label) << c.name;
}

class AccountPickerTest : public ::testing::Test {
 protected:
  // The dropdown gets selected_ itself, so clicks on rows can be read back from the signal. The
  // last prop, the session, stays empty: these tests run signed out.
  void mount(std::vector<AccountOption> options, bool loading = false) {
    host_.mount(rx::component(AccountPickerDropdown, AccountPickerProps{std::move(options), selected_, loading, {}},
                              "AccountPickerDropdown"));
  }
  std::string label() { return text_content(host_.get(".acct-picker-label")); }
  // Finds a row by its exact name, and only while the panel is open; otherwise it returns null,
  // which the callers do not check. They look the row up again for each use instead of keeping a
  // pointer across a click.
  DomNode* row(std::string_view name) {
    for (DomNode* r : host_.find_all(".acct-picker-row"))
      if (text_content(query(r, ".acct-picker-name")) == name) return r;
    return nullptr;
  }

  rx::Signal<std::set<std::string>> selected_;
  HeadlessHost host_;
};

TEST_F(AccountPickerTest, RowsToggleTheChoiceAndKeepThePanelOpen) {
  mount(kFour);
  EXPECT_EQ(label(), "Select account");
  EXPECT_EQ(text_content(host_.get(".acct-picker-caret")), "▾");
  EXPECT_EQ(host_.find(".acct-picker-panel"), nullptr);
  host_.click(host_.get(".acct-picker-trigger"));
  ASSERT_NE(host_.find(".acct-picker-panel"), nullptr);
  host_.click(row("YouTube · dee"));
  host_.click(row("@bob"));
  // The choice holds ids, not names, and both clicks landed without reopening the panel in
  // between.
  EXPECT_EQ(selected_.peek(), (std::set<std::string>{"x2", "z4"}));
  EXPECT_EQ(label(), "@bob +1 more");
  ASSERT_NE(host_.find(".acct-picker-panel"), nullptr);
  EXPECT_EQ(*row("@bob")->attr("class"), "acct-picker-row selected");
  EXPECT_EQ(text_content(query(row("@bob"), ".acct-picker-check")), "✓");
  EXPECT_EQ(*row("@ann")->attr("class"), "acct-picker-row");
  EXPECT_EQ(text_content(query(row("@ann"), ".acct-picker-check")), "");

  // A chosen row clicked again loses its mark at once; the panel stays.
  host_.click(row("@bob"));
  EXPECT_EQ(*row("@bob")->attr("class"), "acct-picker-row");
  EXPECT_EQ(label(), "YouTube · dee");

  // The backdrop closes without changing the choice; the trigger toggles.
  host_.click(host_.get(".acct-picker-backdrop"));
  EXPECT_EQ(host_.find(".acct-picker-panel"), nullptr);
  EXPECT_EQ(selected_.peek(), std::set<std::string>{"z4"});
  host_.click(host_.get(".acct-picker-trigger"));
  EXPECT_NE(host_.find(".acct-picker-panel"), nullptr);
  host_.click(host_.get(".acct-picker-trigger"));
  EXPECT_EQ(host_.find(".acct-picker-panel"), nullptr);
}

// Selection goes by id: choosing "@ann (old)" adds x1, which marks the "@ann" row too, and
// clicking "@ann" then removes that same id and leaves nothing chosen.
TEST_F(AccountPickerTest, TwoOptionsWithOneIdAreOneAccount) {
  mount({{"x1", "@ann"}, {"x1", "@ann (old)"}, {"x2", "@bob"}});
  host_.click(host_.get(".acct-picker-trigger"));
  host_.click(row("@ann (old)"));
  EXPECT_EQ(*row("@ann")->attr("class"), "acct-picker-row selected");
  EXPECT_EQ(label(), "@ann +1 more");
  host_.click(row("@ann"));
  EXPECT_TRUE(selected_.peek().empty());
}

// Loading matters only while there are no options: with both, the usual trigger is shown. The two
// bare texts replace the whole picker, so ".acct-picker" must be missing then.
TEST_F(AccountPickerTest, LoadingAndEmptyTexts) {
  const struct {
    bool loading;
    bool has_options;
    const char* shows;
  } cases[] = {{true, false, "Loading accounts…"},
               {false, false, "No account connected yet."},
               {true, true, "Select account"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    mount(c.has_options ? kFour : std::vector<AccountOption>{}, c.loading);
    EXPECT_NE(host_.find_text(c.shows), nullptr);
    EXPECT_EQ(host_.find(".acct-picker") != nullptr, c.has_options);
    // Clears the page, so the next case cannot find the text of this one.
    host_.runtime().unmount_all();
  }
}

// Points the program at another backend for one test.
class BackendUrl {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // not survive the change.
  explicit BackendUrl(const char* url) {
    if (const char* old = std::getenv("TESSARVOLDE_BACKEND_URL")) old_ = old;
    setenv("TESSARVOLDE_BACKEND_URL", url, 1);
  }
  // A variable that was not set before is removed rather than left empty, so later tests see the
  // environment as it was.
  ~BackendUrl() {
    if (old_)
      setenv("TESSARVOLDE_BACKEND_URL", old_->c_str(), 1);
    else
      unsetenv("TESSARVOLDE_BACKEND_URL");
  }

 private:
  std::optional<std::string> old_;
};

TEST_F(AccountPickerTest, ConnectOpensTheAccountPage) {
  desktop::RecordingPlatform platform;
  // The platform is installed globally by pointer to a local object, so it has to be taken out
  // again before the test returns. The checks in between are EXPECTs, which do not return early.
  desktop::set_platform(&platform);
  // The address ends in a slash on purpose: the opened page must still have a single slash before
  // "account". Nobody is signed in, so no token or workspace is added.
  BackendUrl backend("http://127.0.0.1:9/");
  mount({});
  host_.click(host_.get_text("Connect an account"));
  EXPECT_EQ(platform.opened_urls, std::vector<std::string>{"http://127.0.0.1:9/account"});
  // A failure to open is not the picker's to show.
  platform.open_error = base::Error("no browser");
  // The failed open must leave the empty card as it was, still there exactly once.
  host_.click(host_.get_text("Connect an account"));
  EXPECT_EQ(host_.find_all(".posts-empty").size(), 1u);
  desktop::set_platform(nullptr);
}

// Signed in, the page opens with a web token and the workspace, and the local
// backend serves it with a Connect button per platform; opened bare it says
// where to open it from (never a 404).
TEST(AccountPage, SignedInOpensWithAWebTokenAndTheBackendServesIt) {
  // The temporary home comes first, so the sign-in below is stored there, and the session signal
  // can then be filled from what load_session reads back.
  testsupport::TempHome home;
  backend_test::LocalBackend backend;
  backend_test::sign_in_this_device(backend);
  desktop::RecordingPlatform platform;
  desktop::set_platform(&platform);
  rx::Signal<std::set<std::string>> selected;
  rx::Signal<std::optional<Session>> session(load_session());
  HeadlessHost host;
  host.mount(rx::component(AccountPickerDropdown, AccountPickerProps{{}, selected, false, session},
                           "AccountPickerDropdown"));
  host.click(host.get_text("Connect an account"));  // settles: the token is minted meanwhile
  // Taken out before the first ASSERT, since a failing one returns at once and would leave the
  // global pointer at a destroyed object.
  desktop::set_platform(nullptr);
  ASSERT_EQ(platform.opened_urls.size(), 1u);
  const std::string opened = platform.opened_urls[0];
  const std::string prefix = backend.url() + "/account?wt=";
  // rfind with position 0 matches only at the start, so this is a prefix test: the token has to be
  // the first query parameter.
  ASSERT_EQ(opened.rfind(prefix, 0), 0u) << opened;
  EXPECT_NE(opened.find("&workspace_uuid=" + current_workspace_id()), std::string::npos) << opened;

  // Fetches the very address the picker opened, so the token it carries is tried against the
  // backend and not just looked at.
  const auto page = curl_api_request("GET", opened, "", "", std::nullopt);
  ASSERT_TRUE(page.ok()) << page.error().chain();
  EXPECT_EQ(page->status, 200);
  // Each platform needs its own button id in the page; on failure the whole body is printed to
  // show what was served instead.
  for (const char* platform_id : {"x", "instagram", "tiktok", "youtube"})
    EXPECT_NE(page->body.find(std::string("id=\"connect-") + platform_id + "\""), std::string::npos) << page->body;
  // Without a token the answer is still 200, with a hint in place of an error status.
  const auto bare = curl_api_request("GET", backend.url() + "/account", "", "", std::nullopt);
  ASSERT_TRUE(bare.ok()) << bare.error().chain();
  EXPECT_EQ(bare->status, 200);
  EXPECT_NE(bare->body.find("Open this page from Tessarvolde"), std::string::npos) << bare->body;
}

}  // namespace
}  // namespace tv
