// The workspace dialog: naming a new workspace, renaming one, and a retry
// after a failed switch that makes nothing twice.

#include <gtest/gtest.h>


#include "app/preferences.h"
#include "app/session.h"
#include "app/workspaces.h"
#include "base/fs.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"
#include "ui/prefs/workspace_dialog.h"
#include "ui/workspace_epoch.h"

namespace tv {
namespace {

using rx::headless::DomNode;
using rx::headless::text_content;
using Kind = WorkspaceDialogRequest::Kind;

// Each test drives the mounted dialog through its request cell and its DOM, then checks three
// places: the cell, the workspaces stored on disk, and what the two callbacks recorded.
class WorkspaceDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The session is saved before anything else, and first_ then holds the workspace that is
    // current before the dialog acts, the baseline for "nothing changed" and "a new one was made".
    ASSERT_TRUE(save_session(Session{"d", "r", std::nullopt, std::nullopt, std::nullopt}));
    first_ = current_workspace_id();
    props_.on_created = rx::Callback<void()>::of([this] { ++created_; });
    props_.register_workspace = rx::Callback<void(std::string)>::of([this](std::string id) { registered_.push_back(id); });
    host_.mount(rx::component(WorkspaceDialog, props_, "WorkspaceDialog"));
  }
  // Settling after the write lets the dialog redraw, so callers can query the DOM straight away.
  void open(WorkspaceDialogRequest r) {
    props_.request.set(std::move(r));
    host_.settle();
  }
  DomNode* field() { return host_.get(".workspace-input"); }
  void type(std::string_view name) { host_.input(field(), name); }
  void confirm_with_button() { host_.click(host_.get(".confirm-actions button.primary")); }
  void confirm_with_enter() { host_.key(field(), "Enter"); }
  // Uses find, not get, because the message element may be absent; no element and an empty one
  // both read as "".
  std::string error() {
    DomNode* e = host_.find(".workspace-error");
    return e ? text_content(e) : "";
  }
  // The request cell is the open state itself: the dialog closes by setting it back to Closed, so
  // no DOM lookup is needed.
  bool is_open() { return props_.request.peek().kind != Kind::Closed; }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const auto& w : list_workspaces()) out.push_back(w.id);
    return out;
  }

  // Declared first, so the temporary home exists before the host and props are built and outlives
  // them both.
  testsupport::TempHome home_;
  rx::headless::HeadlessHost host_;
  WorkspaceDialogProps props_;
  std::string first_;
  int created_ = 0;
  std::vector<std::string> registered_;
};

TEST_F(WorkspaceDialogTest, ClosedDrawsNothingAndEachModeHasItsTexts) {
  // A default request counts as closed, and the closed dialog leaves no div at all, not a hidden
  // one.
  EXPECT_EQ(host_.find("div"), nullptr);
  open({Kind::Create, "", ""});
  EXPECT_EQ(text_content(host_.get(".workspace-backdrop.confirm-backdrop .workspace-card .confirm-title")),
            "New workspace");
  EXPECT_EQ(*field()->attr("placeholder"), "e.g. Client X, Side project, Studio");
  EXPECT_EQ(field()->value, "");
  EXPECT_EQ(text_content(host_.get(".confirm-actions button.primary")), "Create");
  type("typed for the create");
  host_.click(host_.get(".confirm-actions button.ghost"));
  EXPECT_FALSE(is_open());

  // Reopening in rename mode starts from the workspace's name, not the
  // text typed before.
  open({Kind::Rename, first_, "My workspace"});
  EXPECT_EQ(text_content(host_.get(".confirm-title")), "Rename workspace");
  EXPECT_EQ(*field()->attr("placeholder"), "Workspace name");
  EXPECT_EQ(field()->value, "My workspace");
  EXPECT_EQ(text_content(host_.get(".confirm-actions button.primary")), "Save");
  // Clicks inside the card stay; the backdrop closes.
  host_.click(host_.get(".workspace-card"));
  EXPECT_TRUE(is_open());
  host_.click(host_.get(".workspace-backdrop"));
  EXPECT_FALSE(is_open());
}

TEST_F(WorkspaceDialogTest, BlankNamesAreRefusedInBothModes) {
  for (WorkspaceDialogRequest r : {WorkspaceDialogRequest{Kind::Create, "", ""},
                                   WorkspaceDialogRequest{Kind::Rename, first_, "My workspace"}}) {
    open(r);
    // Space, tab and newline all count as blank, so trimming leaves an empty name.
    type(" \t\n ");
    confirm_with_enter();
    EXPECT_EQ(error(), "Name can't be empty.");
    EXPECT_TRUE(is_open());
    type(" x");  // editing clears the message
    EXPECT_EQ(error(), "");
    // Leaves without confirming, so " x" is never saved and the next mode starts from a closed
    // dialog.
    host_.click(host_.get(".workspace-backdrop"));
  }
  EXPECT_EQ(ids(), std::vector<std::string>{first_});
  EXPECT_EQ(read_workspace_name(first_), "My workspace");
}

TEST_F(WorkspaceDialogTest, CreateTrimsMakesCurrentRegistersAndCloses) {
  // Compared as a difference, because the fixture doesn't reset this counter.
  const auto epoch = workspace_epoch().peek();
  open({Kind::Create, "", ""});
  // Only the outer spaces go; the quotes, the newline and the U+202E direction mark inside must
  // survive the round trip to disk. The escape takes exactly four hex digits, so "evil" stays
  // whole.
  type("  Client \"X\"\n\u202eevil  ");
  confirm_with_button();
  EXPECT_FALSE(is_open());
  const std::string made = current_workspace_id();
  EXPECT_NE(made, first_);
  EXPECT_EQ(read_workspace_name(made), "Client \"X\"\n\u202eevil");
  EXPECT_EQ(registered_, std::vector<std::string>{made});
  EXPECT_EQ(created_, 1);
  EXPECT_EQ(workspace_epoch().peek(), epoch + 1);
}

TEST_F(WorkspaceDialogTest, ARetryAfterAFailedSwitchMakesNothingNewAndKeepsTheEditedName) {
  open({Kind::Create, "", ""});
  type("First try");
  // The switch writes user-preferences.json: a folder in its place fails it.
  const auto prefs = home_.path() / "Library/Application Support/Tessarvolde/user-preferences.json";
  std::filesystem::remove(prefs);
  // The inner folder makes the obstacle non-empty, so a plain remove can't clear it; the retry
  // below needs remove_all.
  std::filesystem::create_directories(prefs / "blocker");
  confirm_with_button();
  EXPECT_NE(error(), "");
  EXPECT_TRUE(is_open());
  // The workspace is made before the switch is tried, so the failed attempt already leaves two on
  // disk, while registration waits for the switch to succeed.
  EXPECT_EQ(ids().size(), 2u);
  EXPECT_TRUE(registered_.empty());

  type("Second try");
  std::filesystem::remove_all(prefs);
  confirm_with_enter();
  EXPECT_FALSE(is_open());
  EXPECT_EQ(ids().size(), 2u);  // nothing made twice
  const std::string made = current_workspace_id();
  EXPECT_NE(made, first_);
  // The retry reuses the workspace from the first attempt, so the name edited in between has to
  // replace "First try" there.
  EXPECT_EQ(read_workspace_name(made), "Second try");
  EXPECT_EQ(registered_, std::vector<std::string>{made});
}

TEST_F(WorkspaceDialogTest, RenameWritesTheNameAndOnlyBumpsTheRevision) {
  // Two counters tell the cases apart: a create moves the epoch, while a rename leaves it alone
  // and adds one to the revision.
  const auto epoch = workspace_epoch().peek();
  const auto revision = WORKSPACE_REVISION.load();
  open({Kind::Rename, first_, "My workspace"});
  type("  Renamed ");
  confirm_with_enter();
  EXPECT_FALSE(is_open());
  EXPECT_EQ(read_workspace_name(first_), "Renamed");
  EXPECT_EQ(current_workspace_id(), first_);
  EXPECT_EQ(WORKSPACE_REVISION.load(), revision + 1);
  EXPECT_EQ(workspace_epoch().peek(), epoch);
  EXPECT_TRUE(registered_.empty());
  EXPECT_EQ(created_, 0);

  // A failing write keeps the dialog open with the store's message.
  open({Kind::Rename, "../escape", "x"});
  // "y" passes the blank check, so the error can only come from writing to the id "../escape".
  type("y");
  confirm_with_button();
  EXPECT_NE(error(), "");
  EXPECT_TRUE(is_open());
}

}  // namespace
}  // namespace tv
