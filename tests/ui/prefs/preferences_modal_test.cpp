// The Preferences modal's frame and its tabs on the headless host.

#include <fmt/format.h>

#include "app/preferences.h"
#include "app/user_prefs_file.h"
#include "app/sync/sync_status.h"
#include "app/update/available_update.h"
#include "app/update/update_check.h"
#include "base/fs.h"
#include "prefs_fixture.h"
#include "ui/workspace_epoch.h"

namespace tv::prefs_test {
namespace {

// The ull suffix makes products such as 3 * kGiB 64-bit; in 32 bits they would overflow.
constexpr std::uint64_t kGiB = 1ull << 30;

using Modal = PrefsFixture;

TEST_F(Modal, ClosedDrawsNothingAndIgnoresTheTick) {
  mount();
  EXPECT_EQ(host_.find("div"), nullptr);
  // The count is taken after the mount, so the two ticks alone are measured: a closed modal must
  // not even render for them.
  const auto renders = host_.runtime().renders();
  tick();
  tick();
  EXPECT_EQ(host_.runtime().renders(), renders);
  // The disk is measured while closed too.
  EXPECT_GE(disk_measures_.load(), 1);
}

TEST_F(Modal, FrameTabsAndClosing) {
  mount();
  open();
  EXPECT_EQ(text_content(host_.get(".prefs-backdrop.confirm-backdrop .prefs-card.confirm-card .confirm-title")),
            "Preferences");
  EXPECT_EQ(texts(".prefs-tab"), (std::vector<std::string>{"Storage", "Workspaces", "Sync", "Social", "Update",
                                                          "Shortcuts", "Invite", "Account"}));
  EXPECT_EQ(texts(".prefs-tab.is-active"), std::vector<std::string>{"Storage"});
  const DomNode* close = host_.get(".modal-close");
  EXPECT_EQ(*close->attr("title"), "Close");
  EXPECT_EQ(text_content(close), "\u2715");

  // Storage is open at the start, so it comes last here and is reached by a real switch like the
  // others. Title and tab label differ for Sync, Shortcuts and Invite, so the two are compared
  // separately.
  const struct {
    const char* tab;
    const char* title;
  } titles[] = {{"Workspaces", "Workspaces"}, {"Sync", "Cloud sync"},          {"Social", "Social"},
                {"Update", "Update"},         {"Shortcuts", "Keyboard shortcuts"}, {"Invite", "Invite users"},
                {"Account", "Account"},       {"Storage", "Storage"}};
  for (const auto& t : titles) {
    choose(t.tab);
    // Exactly one section, so the previous tab's content has to be gone and not merely hidden.
    EXPECT_EQ(host_.find_all(".prefs-section").size(), 1u);
    EXPECT_EQ(texts(".prefs-section .prefs-section-title").at(0), t.title);
    EXPECT_EQ(texts(".prefs-tab.is-active"), std::vector<std::string>{t.tab});
  }

  // Presses and clicks inside the card stay there.
  host_.dispatch(host_.get(".prefs-card"), "mousedown");
  host_.click(host_.get(".prefs-section-title"));
  EXPECT_TRUE(props_.is_open.peek());
  // A press on the backdrop closes at once, before the button comes up.
  choose("Workspaces");
  // Only mousedown is sent, with no click after it, so the closing cannot depend on the button's
  // release.
  host_.dispatch(host_.get(".prefs-backdrop"), "mousedown");
  EXPECT_FALSE(props_.is_open.peek());
  EXPECT_EQ(host_.find(".prefs-card"), nullptr);
  // The tab survives closing.
  open();
  EXPECT_EQ(texts(".prefs-tab.is-active"), std::vector<std::string>{"Workspaces"});
  host_.click(host_.get(".modal-close"));
  EXPECT_FALSE(props_.is_open.peek());
}

TEST_F(Modal, TheOpenSyncTabRedrawsOnTheTickButSendsNothingWhileNothingChanges) {
  mount();
  open();
  choose("Sync");
  const auto renders = host_.runtime().renders();
  const auto patches = host_.runtime().patches_sent();
  tick();
  tick();
  // The tab does render again on a tick, but the result equals what is already shown, so no patch
  // goes out. Both counts are needed: without the first, a tab that ignored the tick would pass
  // too.
  EXPECT_GT(host_.runtime().renders(), renders);
  EXPECT_EQ(host_.runtime().patches_sent(), patches);
  // A change of the sync status shows at the next tick.
  SYNC_STATUS.bytes_total = 2 * kGiB;
  // 512 << 20 bytes is 512 MB, a quarter of the 2 GB total, hence "25%" in the hint. The bar's
  // style writes the same figure with one decimal.
  SYNC_STATUS.bytes_done = 512ull << 20;
  SYNC_STATUS.set_phase(SyncPhase::Uploading);
  tick();
  EXPECT_EQ(text_content(host_.get(".prefs-section .prefs-hint")), "512 MB of 2.0 GB \u00b7 25%");
  EXPECT_EQ(*host_.get(".prefs-progress-fill")->attr("style"), "width: 25.0%");
  // rfind with position 0 can match only at the start, so a result of 0 means that the markup
  // begins with this text.
  EXPECT_EQ(host_.get(".prefs-spinner .icon-spin")->inner_html.rfind("<svg viewBox=\"0 0 24 24\"", 0), 0u);
  EXPECT_EQ(text_content(host_.get(".prefs-account-row .prefs-label")), "Uploading");
  EXPECT_EQ(text_content(host_.get(".prefs-account-row .prefs-slider-value")), "Not synced yet");
  // Zero totals and Idle take the bar and the spinner away. SYNC_STATUS is not part of the
  // fixture, so values left in it would outlive this test.
  SYNC_STATUS.bytes_total = 0;
  SYNC_STATUS.bytes_done = 0;
  SYNC_STATUS.set_phase(SyncPhase::Idle);
  tick();
  EXPECT_EQ(host_.find(".prefs-progress"), nullptr);
  EXPECT_EQ(host_.find(".prefs-spinner"), nullptr);
}

// ---- Workspaces ---------------------------------------------------------

class WorkspacesTab : public PrefsFixture {
 protected:
  void SetUp() override {
    PrefsFixture::SetUp();
    sign_in();
    first_ = current_workspace_id();
    ASSERT_TRUE(write_workspace_name(first_, "Studio"));
    auto second = create_workspace("Side");
    ASSERT_TRUE(second);
    second_ = *second;
    // A blank stored name lists the workspace under its id.
    auto json = workspace_json_path(second_);
    testsupport::write_text(*json, R"({"name": "   "})");
    // Written without mu_ because nothing is mounted yet and no measuring job can be running.
    sizes_ = {{first_, 2048}, {second_, 3 * kGiB}};
  }
  std::string first_, second_;
};

TEST_F(WorkspacesTab, RowsSizesAndDialogs) {
  mount();
  open();
  // Closed before the click, so the measuring job stops in its fake and the rows can be seen
  // without sizes.
  sizes_gate_.close();
  click_without_settling(tab_button("Workspaces"));
  // "…" until the sizes arrive.
  EXPECT_EQ(texts(".prefs-ws-info .prefs-hint"), (std::vector<std::string>{"\u2026", "\u2026"}));
  sizes_gate_.open();
  host_.settle();
  EXPECT_EQ(texts(".prefs-ws-info .prefs-hint"), (std::vector<std::string>{"2.0 KB", "3.0 GB"}));
  // The name cell's text includes the badge with no space between, hence "Studiocurrent". The
  // second row shows its id because its stored name is blank.
  EXPECT_EQ(texts(".prefs-ws-name"), (std::vector<std::string>{"Studiocurrent", second_}));
  EXPECT_EQ(texts(".prefs-ws-badge"), std::vector<std::string>{"current"});
  for (DomNode* del : host_.find_all(".prefs-ws-actions button.danger")) {
    EXPECT_EQ(del->attr("disabled"), nullptr);
    EXPECT_EQ(*del->attr("title"), "Delete this workspace everywhere");
  }

  // Rename hands over to the dialog with the row's id and name.
  host_.click(host_.find_all(".prefs-ws-actions button.ghost")[1]);
  EXPECT_FALSE(props_.is_open.peek());
  // Id and name are the same here, since a workspace with a blank name is listed under its id.
  EXPECT_EQ(props_.workspace_dialog.peek(),
            (WorkspaceDialogRequest{WorkspaceDialogRequest::Kind::Rename, second_, second_}));
  open();
  host_.click(button("New workspace\u2026"));
  EXPECT_FALSE(props_.is_open.peek());
  EXPECT_EQ(props_.workspace_dialog.peek().kind, WorkspaceDialogRequest::Kind::Create);

  // Another tab and back measures again.
  open();
  {
    // The sizes fake copies sizes_ under this lock, possibly from another thread, so a change
    // after the mount has to take it too.
    std::lock_guard lk(mu_);
    sizes_[second_] = 5;
  }
  choose("Storage");
  choose("Workspaces");
  EXPECT_EQ(texts(".prefs-ws-info .prefs-hint"), (std::vector<std::string>{"2.0 KB", "5 B"}));
}

TEST_F(WorkspacesTab, DeletingTheCurrentOneSwitchesResetsAndQueuesTheCloudDelete) {
  mount();
  open();
  choose("Workspaces");
  host_.click(host_.find_all(".prefs-ws-actions button.danger")[0]);
  EXPECT_EQ(text_content(host_.get(".confirm-message")),
            "Delete \u201cStudio\u201d? This permanently removes its videos, clips and all synced data on every "
            "device. This can't be undone.");
  // Cancel changes nothing.
  host_.click(button("Cancel"));
  EXPECT_EQ(host_.find(".confirm-message"), nullptr);
  EXPECT_EQ(current_workspace_id(), first_);

  host_.click(host_.find_all(".prefs-ws-actions button.danger")[0]);
  // The search is limited to the dialog's own actions, because the rows have delete buttons as
  // well.
  host_.click(button("Delete", ".confirm-actions"));
  EXPECT_EQ(current_workspace_id(), second_);
  EXPECT_FALSE(std::filesystem::exists(home_.path() / "Library/Application Support/Tessarvolde/workspaces" / first_));
  EXPECT_EQ(resets_, 1);
  // The whole list is compared, so exactly one cloud delete is queued, and it names the workspace
  // just removed, not the one that became current.
  EXPECT_EQ(events(), std::vector<std::string>{"cloud-delete " + first_});
  EXPECT_EQ(host_.find(".confirm-message"), nullptr);
  EXPECT_EQ(host_.find_all(".prefs-ws-row").size(), 1u);
  EXPECT_EQ(texts(".prefs-ws-badge"), std::vector<std::string>{"current"});
  // With one row left its button stays visible but is disabled, and its title gives the reason.
  DomNode* del = host_.get(".prefs-ws-actions button.danger");
  EXPECT_NE(del->attr("disabled"), nullptr);
  EXPECT_EQ(*del->attr("title"), "Can't delete your only workspace");
}

TEST_F(WorkspacesTab, AFailedLocalDeleteSendsNothing) {
  // A current id that is no workspace id is listed but never deleted.
  ASSERT_TRUE(update_user_prefs([](base::json::Json& prefs) {
    // Overwrites the current id directly in the preferences file, so the tab meets an id that
    // create_workspace never made.
    prefs["current_workspace"] = "not-a-workspace";
    return true;
  }));
  mount();
  open();
  choose("Workspaces");
  // The two real workspaces and the foreign id. That row comes last, which is why index 2 is
  // clicked below.
  ASSERT_EQ(host_.find_all(".prefs-ws-row").size(), 3u);
  host_.click(host_.find_all(".prefs-ws-actions button.danger")[2]);
  host_.click(button("Delete", ".confirm-actions"));
  EXPECT_TRUE(diag_.contains("[prefs] delete workspace failed: "));
  EXPECT_EQ(host_.find(".confirm-message"), nullptr);
  // The local delete comes first, and its failure stops the rest: no cloud delete is queued and no
  // reset is reported. The dialog closes all the same, and the row stays.
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(resets_, 0);
  EXPECT_EQ(host_.find_all(".prefs-ws-row").size(), 3u);
}

}  // namespace
}  // namespace tv::prefs_test
