/*
 * Checks the workspace switcher in the sidebar: the avatar letter, the menu's entries and what
 * picking one does. SwitcherTest creates two workspaces in a temporary home, with the first one
 * current, and works the menu by clicks. A successful switch shows in the stored preference, the
 * workspace epoch, FakeRoot's log of closed playback and its view; a pick that must not switch is
 * checked by those staying as they were.
 */
#include <gtest/gtest.h>

#include "app/preferences.h"
#include "app/workspaces.h"
#include "base/unicode.h"
#include "sidebar_fixture.h"
#include "ui/workspace_epoch.h"

namespace tv {
namespace {

using rx::headless::HeadlessHost;
using rx::headless::text_content;
using sidebar_test::FakeRoot;

// The avatar is the first code point, not the first byte or the first visible character: the
// accent of a decomposed "é" is dropped, and a four-byte character is taken whole. Upper-casing
// may lengthen it, as "ß" gives "SS". An empty name gives "?".
TEST(WorkspaceAvatar, FirstCharacterUpperCasedInFull) {
  struct Case {
    const char* name;
    const char* avatar;
  } cases[] = {
      {"", "?"},
      {"studio", "S"},
      {"\u00E9t\u00E9", "\u00C9"},
      {"\u00DFtadt", "SS"},
      {"e\u0301cole", "E"},            // a combining mark stays behind
      {"\U0001D4B6bc", "\U0001D4B6"},  // astral, no upper case of its own
      {"\U00010428x", "\U00010400"},   // astral with one
  };
  for (const Case& c : cases) EXPECT_EQ(workspace_avatar_text(c.name), c.avatar) << c.name;
}

class SwitcherTest : public ::testing::Test {
 protected:
  SwitcherTest() {
    // The first workspace is made current explicitly, after the second exists, so the tests do not
    // depend on whether creating one also selects it. The second name holds markup and Markdown
    // signs, which must come out as plain text.
    first_ = create_default_workspace();
    second_ = *create_workspace("<b>Client *A*</b>");
    EXPECT_TRUE(set_current_workspace(first_).ok());
  }
  // Opens the menu to read it and closes it through the backdrop, so the next call's click on the
  // trigger opens it again.
  std::vector<std::string> option_labels() {
    host_.click(host_.get(".workspace-switcher .dd-trigger"));
    std::vector<std::string> labels;
    for (auto* l : host_.find_all(".dd-menu .dd-item-label")) labels.push_back(text_content(l));
    host_.click(host_.get(".dd-backdrop"));
    return labels;
  }
  // Clicks the label's parent, the entry itself, and returns at once rather than walking on
  // through nodes the click may have replaced. FAIL ends only this helper, not the test.
  void pick(const std::string& label) {
    host_.click(host_.get(".workspace-switcher .dd-trigger"));
    for (auto* l : host_.find_all(".dd-menu .dd-item-label"))
      if (text_content(l) == label) {
        host_.click(l->parent);
        return;
      }
    FAIL() << "no option " << label;
  }
  testsupport::TempHome home_;
  testsupport::DiagCapture diag_;
  std::string first_, second_;
  FakeRoot root_;
  HeadlessHost host_;
};

TEST_F(SwitcherTest, ListsWorkspacesThenSettingsNamesAsText) {
  sidebar_test::mount(host_, root_);
  EXPECT_EQ(option_labels(), (std::vector<std::string>{"My workspace", "<b>Client *A*</b>", "Settings…"}));
  EXPECT_EQ(host_.find(".dd-menu b"), nullptr);
  EXPECT_EQ(text_content(host_.get(".workspace-avatar")), "M");
  EXPECT_EQ(text_content(host_.get(".workspace-switcher .dd-trigger-label")), "My workspace");
  // A blank or damaged name falls back to the id.
  testsupport::write_text(*workspace_json_path(second_), "{\"name\": \"   \"}");
  ASSERT_TRUE(set_current_workspace(second_).ok());
  // Rewriting the file does not announce itself; the new signal value makes the sidebar read the
  // names again. The next round uses 2, because it must differ from 1.
  root_.workspace_changed.set(1);
  host_.settle();
  EXPECT_EQ(option_labels()[1], second_);
  EXPECT_EQ(text_content(host_.get(".workspace-avatar")), base::text::to_upper(second_.substr(0, 1)));
  testsupport::write_text(*workspace_json_path(second_), "{not json");
  root_.workspace_changed.set(2);
  host_.settle();
  EXPECT_EQ(option_labels()[1], second_);
}

TEST_F(SwitcherTest, PickingTheCurrentChangesNothing) {
  sidebar_test::mount(host_, root_);
  // With a clip open, a switch would have something to close, so the empty log means more.
  root_.clip_open = true;
  const auto epoch = workspace_epoch().peek();
  pick("My workspace");
  EXPECT_TRUE(root_.log.empty());
  EXPECT_EQ(root_.view.peek(), 9);
  EXPECT_EQ(workspace_epoch().peek(), epoch);
}

TEST_F(SwitcherTest, PickingAnotherSwitchesAndGoesToVideos) {
  sidebar_test::mount(host_, root_);
  const auto epoch = workspace_epoch().peek();
  pick("<b>Client *A*</b>");
  EXPECT_EQ(current_workspace_id(), second_);
  EXPECT_EQ(read_root_prefs().current_workspace, second_);
  EXPECT_EQ(workspace_epoch().peek(), epoch + 1);
  // The playback is released whether or not anything played.
  EXPECT_EQ(root_.log, (std::vector<std::string>{"release", "close clip", "close video"}));
  EXPECT_EQ(root_.view.peek(), 1);
}

TEST_F(SwitcherTest, SettingsOpensThePreferencesOnly) {
  sidebar_test::mount(host_, root_);
  pick("Settings…");
  EXPECT_TRUE(root_.prefs.peek());
  EXPECT_EQ(current_workspace_id(), first_);
  EXPECT_TRUE(root_.log.empty());
}

TEST_F(SwitcherTest, AFailedSwitchOnlyLogs) {
  sidebar_test::mount(host_, root_);
  const auto epoch = workspace_epoch().peek();
  // Called directly, since the menu never offers such an id. The error says "empty" although the
  // text is not, so blanks, dots and slashes do not count as an id.
  on_workspace_pick(root_.inputs(), first_, " ../ ");
  EXPECT_TRUE(diag_.contains("[workspace] switch failed: workspace id can't be empty"));
  EXPECT_TRUE(root_.log.empty());
  EXPECT_EQ(workspace_epoch().peek(), epoch);
  EXPECT_EQ(current_workspace_id(), first_);
}

TEST_F(SwitcherTest, AWorkspaceMadeOnDiskAppearsWithinASecond) {
  sidebar_test::mount(host_, root_);
  ASSERT_TRUE(create_workspace("Made elsewhere").ok());
  // No signal is set: the passing second alone must bring the new entry. Four are the two from the
  // fixture, the new one and "Settings…".
  host_.advance(1000);
  EXPECT_EQ(option_labels().size(), 4u);
}

}  // namespace
}  // namespace tv
