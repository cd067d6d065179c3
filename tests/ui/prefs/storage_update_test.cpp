// The Storage, Update, Shortcuts and Invite tabs.

#include "app/preferences.h"
#include "app/sync/sync_status.h"
#include "app/update/available_update.h"
#include "app/update/update_check.h"
#include "base/fs.h"
#include "prefs_fixture.h"

namespace tv::prefs_test {
namespace {

// The tab's "GB" is this binary unit, so 5 * kGiB reads as "5.0 GB".
constexpr std::uint64_t kGiB = 1ull << 30;

class StorageTab : public PrefsFixture {
 protected:
  std::filesystem::path prefs_file() {
    return home_.path() / "Library/Application Support/Tessarvolde/user-preferences.json";
  }
  void write_prefs(const char* text) { testsupport::write_text(prefs_file(), text); }
  // An absent or unreadable file reads as an empty string, which then fails to parse as JSON in
  // the tests that expect a stored quota.
  std::string read_prefs() { return base::read_file(prefs_file()).value_or(""); }
  DomNode* slider() { return host_.get(".prefs-slider"); }
  std::string hint() { return text_content(host_.get(".prefs-section .prefs-hint")); }
};

TEST_F(StorageTab, FiguresBeforeAndAfterTheFirstMeasurement) {
  // The first figure is the space used and the second the space free. Their sum, 200, is the
  // slider's maximum. With no stored quota the value is 50, and 5 of 50 gives the 10.0% bar.
  usage_ = {5 * kGiB, 195 * kGiB};
  mount();
  open();
  EXPECT_EQ(text_content(host_.get("label.prefs-label")), "Space allocated to Tessarvolde");
  EXPECT_EQ(*slider()->attr("max"), "200");
  EXPECT_EQ(*slider()->attr("min"), "1");
  EXPECT_EQ(slider()->value, "50");
  EXPECT_EQ(text_content(host_.get(".prefs-slider-value")), "50 GB");
  EXPECT_EQ(*host_.get(".prefs-progress-fill")->attr("style"), "width: 10.0%");
  EXPECT_EQ(hint(), "5.0 GB of 50 GB used");
  EXPECT_EQ(*host_.get(".prefs-progress")->attr("class"), "prefs-progress");

  // Dragging changes the figures at once and writes nothing.
  host_.input(slider(), "4");
  EXPECT_EQ(text_content(host_.get(".prefs-slider-value")), "4 GB");
  EXPECT_EQ(*host_.get(".prefs-progress")->attr("class"), "prefs-progress is-over");
  EXPECT_EQ(*host_.get(".prefs-progress-fill")->attr("style"), "width: 100.0%");
  // Zero is raised to the minimum of 1. Text that is no number is ignored, so the figure after
  // "junk" is still that 1.
  host_.input(slider(), "0");
  EXPECT_EQ(text_content(host_.get(".prefs-slider-value")), "1 GB");
  host_.input(slider(), "junk");
  EXPECT_EQ(text_content(host_.get(".prefs-slider-value")), "1 GB");
  EXPECT_FALSE(std::filesystem::exists(prefs_file()));
}

TEST_F(StorageTab, StoredQuotasAsTheSliderShowsThem) {
  // A whole number near the range is clamped to it: 0 becomes 1 and 500 becomes 256. A negative,
  // an enormous or a quoted number counts as no quota at all and gives the default of 50.
  const struct {
    const char* stored;
    const char* shown;
  } cases[] = {
      {R"({"disk_quota_gb": 0})", "1"},
      {R"({"disk_quota_gb": 500})", "256"},  // nothing measured yet: the range is 1 to 256
      {R"({"disk_quota_gb": 20})", "20"},
      {R"({"disk_quota_gb": -5, "current_workspace": "w"})", "50"},
      {R"({"disk_quota_gb": 1000000000000})", "50"},
      {R"({"disk_quota_gb": "50"})", "50"},
  };
  usage_ = {};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    write_prefs(c.stored);
    // Each case mounts a modal of its own, so no slider value is carried over from the case
    // before.
    rx::headless::HeadlessHost host(&clock_);
    PreferencesModalProps props = props_;
    // The copied props get a separate open signal, so this modal opens without touching the
    // fixture's.
    props.is_open = rx::Signal<bool>(true);
    props.services = services_;
    host.mount(rx::component(PreferencesModal, props, "PreferencesModal"));
    EXPECT_EQ(host.get(".prefs-slider")->value, c.shown);
    EXPECT_EQ(text_content(host.get(".prefs-section .prefs-hint")), "0 B of " + std::string(c.shown) + " GB used");
  }
}

TEST_F(StorageTab, ReleaseWritesOnlyTheQuotaAndAlwaysAsksTheSync) {
  // The quota is stored as text, which is unusable, beside keys the tab has no interest in. Saving
  // must replace the one and carry the others over, "zzz" included.
  write_prefs(R"({"sidebar_width": 240, "disk_quota_gb": "50", "current_workspace": "w-1", "zzz": [1]})");
  usage_ = {1023, 300 * kGiB};
  mount();
  open();
  EXPECT_EQ(hint(), "1023 B of 50 GB used");
  // These flags are shared by the whole process, so they are cleared first in case something set
  // them earlier.
  EVICT_REQUEST = false;
  FILL_REQUEST = false;
  // The input event is the drag and the change event the release; the file is written at the
  // release.
  host_.input(slider(), "120");
  host_.dispatch(slider(), "change", {{"value", "120"}});
  auto stored = base::json::parse(read_prefs());
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["disk_quota_gb"], 120);
  EXPECT_EQ((*stored)["current_workspace"], "w-1");
  EXPECT_EQ((*stored)["sidebar_width"], 240);
  EXPECT_EQ((*stored)["zzz"], base::json::Json::array({1}));
  // exchange reads the flag and clears it in one step, leaving it ready for the second release
  // below.
  EXPECT_TRUE(EVICT_REQUEST.exchange(false));
  EXPECT_TRUE(FILL_REQUEST.exchange(false));

  // The same value again: the file stays as it is, the requests go out.
  const std::string before = read_prefs() + " ";
  write_prefs(before.c_str());
  host_.dispatch(slider(), "change", {{"value", "+120"}});
  EXPECT_EQ(read_prefs(), before);
  EXPECT_TRUE(EVICT_REQUEST.exchange(false));
  EXPECT_TRUE(FILL_REQUEST.exchange(false));
  // A value that is no number does nothing at all.
  host_.dispatch(slider(), "change", {{"value", "12.5"}});
  EXPECT_FALSE(EVICT_REQUEST.load());
}

TEST_F(StorageTab, MeasurementsNeverOverlapAndRepeatEveryTwoSeconds) {
  mount();
  // The modal is mounted but not opened, so measuring does not depend on it being shown. The
  // baseline leaves out whatever mounting itself measured.
  const int first = disk_measures_.load();
  // Five steps of 2000 ms must give exactly five more measurements, and the highest number running
  // at once must stay at one.
  for (int i = 0; i < 5; ++i) host_.advance(2000);
  EXPECT_EQ(disk_measures_.load(), first + 5);
  EXPECT_EQ(disk_max_in_flight_.load(), 1);
}

TEST_F(StorageTab, ShowInFileManagerOpensTheWorkspaceFolder) {
  mount();
  open();
  DomNode* show = button("Show in file manager");
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(*show->attr("title"), "Open this workspace's data folder in the file manager");
  host_.click(show);
  EXPECT_TRUE(platform_.opened_urls.empty());  // signed out: no workspace folder
  // The same button works after signing in, so the folder is looked up at the click and not when
  // the tab is drawn.
  sign_in();
  host_.click(show);
  ASSERT_EQ(platform_.opened_urls.size(), 1u);
  // The path is percent-encoded for the file address: the space in "Application Support" becomes
  // %20.
  EXPECT_EQ(platform_.opened_urls[0].rfind("file://" + home_.path().string() + "/Library/Application%20Support/", 0),
            0u)
      << platform_.opened_urls[0];
}

// ---- Update -------------------------------------------------------------

class UpdateTab : public PrefsFixture {
 protected:
  std::string status() { return text_content(host_.get(".prefs-account-row .prefs-label")); }
  std::string last_line() { return text_content(host_.get(".prefs-section .prefs-hint")); }
};

TEST_F(UpdateTab, StatusLinesAndCheckNow) {
  // Zero stands for no check yet. It is process-wide, so it is set here and not left to whatever
  // ran before.
  LAST_UPDATE_CHECK = 0;
  mount();
  open();
  choose("Update");
  EXPECT_EQ(status(), "v0.10.29");  // not "up to date" before any check said so
  EXPECT_EQ(last_line(), "Not checked yet");
  EXPECT_EQ(button("Download"), nullptr);
  EXPECT_EQ(*button("Check now")->attr("title"), "Check for a new version now");

  // No newer version: the status and the last check's age, read from the
  // same check, change together at the modal's tick.
  LAST_UPDATE_CHECK = clock_.now_unix_secs();
  host_.click(button("Check now"));
  tick();
  EXPECT_EQ(status(), "v0.10.29 \u00b7 up to date");
  EXPECT_EQ(last_line(), "Last checked just now");
  // Ninety seconds are rounded down to whole minutes, hence "1 min ago".
  clock_.advance_ms(90'000);
  tick();
  EXPECT_EQ(last_line(), "Last checked 1 min ago");

  // A find shows here and in the process-wide store the pill follows.
  check_reply_ = Manifest{"0.10.30", "http://127.0.0.1:9/releases/Tessarvolde-linux.zip"};
  host_.click(button("Check now"));
  EXPECT_EQ(status(), "v0.10.29 \u00b7 update to v0.10.30 available");
  // The whole manifest is compared, so the version and the download address must both have reached
  // the store.
  EXPECT_EQ(available_update(), check_reply_);
  host_.click(button("Download"));
  EXPECT_EQ(events(), std::vector<std::string>{"open http://127.0.0.1:9/releases/Tessarvolde-linux.zip"});
}

TEST_F(UpdateTab, AnInstallRunsOnceAndFallsBackToTheDownload) {
  // With an installable build the button is "Update & Restart"; in the test above, without this,
  // it was "Download". The find is put straight into the signal, so no check has to run.
  installable_ = true;
  props_.available_update.set(Manifest{"0.11.0", "http://127.0.0.1:9/r.zip"});
  mount();
  open();
  choose("Update");
  DomNode* install = button("Update & Restart");
  ASSERT_NE(install, nullptr);
  // The held install keeps the running state up, so the second click and the direct start both
  // meet an install in progress.
  install_gate_.close();
  click_without_settling(install);
  // A second click here, or the pill's, starts nothing while one runs.
  click_without_settling(install);
  ASSERT_TRUE(probe_handle().mounted());
  EXPECT_FALSE(start_self_update(probe_handle(), services_->update, "http://127.0.0.1:9/r.zip"));
  EXPECT_TRUE(self_update_running());
  install_gate_.open();
  host_.settle();
  // A single self-update entry shows that neither the second click nor the refused start was
  // queued for later. When the install fails, the same address is opened as a download.
  EXPECT_EQ(events(), (std::vector<std::string>{"self-update http://127.0.0.1:9/r.zip", "open http://127.0.0.1:9/r.zip"}));
  EXPECT_TRUE(diag_.contains("[updater] self-update failed: download failed: no route"));
  EXPECT_FALSE(self_update_running());
}

// ---- Shortcuts and Invite -------------------------------------------------

TEST_F(PrefsFixture, ShortcutRows) {
  mount();
  open();
  choose("Shortcuts");
  const auto grid = host_.get(".shortcuts-grid");
  std::vector<std::string> cells;
  for (DomNode* c : grid->children) {
    std::string keys;
    for (DomNode* k : c->children)
      if (k->attr("class") && *k->attr("class") == "kbd") keys += "[" + text_content(k) + "]";
    cells.push_back(*c->attr("class") + " " + (keys.empty() ? text_content(c) : keys));
  }
  EXPECT_EQ(cells, (std::vector<std::string>{
                       "shortcut-keys [Ctrl][L]", "shortcut-label Library", "shortcut-keys [Ctrl][K]",
                       "shortcut-label All Clips", "shortcut-keys [Ctrl][I]", "shortcut-label Imports",
                       "shortcut-keys [Ctrl][P]", "shortcut-label Posts", "shortcuts-divider ",
                       "shortcut-keys [Ctrl][,]", "shortcut-label Preferences", "shortcut-keys [Esc]",
                       "shortcut-label Back / Close"}));
}

TEST_F(PrefsFixture, InvitesSurviveTabsAndClosing) {
  mount();
  open();
  choose("Invite");
  DomNode* field = host_.get("input.prefs-input[type=email]");
  EXPECT_NE(host_.get_text("Add")->attr("disabled"), nullptr);
  // The second address has spaces around it and is listed without them.
  for (const char* a : {"a@x.org", " b@x.org ", "c@x.org"}) {
    host_.input(host_.get("input.prefs-input"), a);
    host_.click(host_.get_text("Add"));
  }
  (void)field;
  EXPECT_EQ(texts(".prefs-account-row .prefs-label"), (std::vector<std::string>{"a@x.org", "b@x.org", "c@x.org"}));
  EXPECT_EQ(host_.get("input.prefs-input")->value, "");
  host_.click(host_.find_all(".prefs-account-row button.ghost")[1]);
  EXPECT_EQ(texts(".prefs-account-row .prefs-label"), (std::vector<std::string>{"a@x.org", "c@x.org"}));
  choose("Storage");
  // Closing the modal and opening it again must not reset the list, so the pending invites live
  // longer than the tab that shows them.
  props_.is_open.set(false);
  host_.settle();
  open();
  choose("Invite");
  EXPECT_EQ(texts(".prefs-account-row .prefs-label"), (std::vector<std::string>{"a@x.org", "c@x.org"}));
  host_.click(host_.get_text("Send invites"));
  EXPECT_EQ(host_.find(".prefs-section-title--sub"), nullptr);
  EXPECT_NE(host_.find_text("Invites cleared. Real sending is coming soon."), nullptr);
  // The notice lasts until the next typing in the field; a single letter is enough to clear it.
  host_.input(host_.get("input.prefs-input"), "x");
  EXPECT_EQ(host_.find_text("Invites cleared. Real sending is coming soon."), nullptr);
}

}  // namespace
}  // namespace tv::prefs_test
