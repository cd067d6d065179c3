// The repost settings dialog and its rows on a headless host, over a fake
// backend: the loads in sequence and their failures, signed out and no
// account, what a row shows and sends, saving with "Saved ✓" or the error
// line, and closing, which drops what was not saved.

#include "ui/social/repost_modal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv {
namespace {

using rx::headless::DomNode;
using rx::headless::HeadlessHost;
using rx::headless::query;
using rx::headless::query_all;
using rx::headless::text_content;
using Settings = std::map<std::string, RepostSettings>;

// The backend as the dialog sees it: replies per call, the calls in order
// and what each save sent. A gate holds the next accounts request until
// the test opens it.
struct FakeRepostBackend {
  // Guards the call log and the saves. The settings and the error texts are plain fields that
  // tests change between requests or while one is held at the gate.
  std::mutex mu;
  std::vector<std::string> calls;
  // Each account covers a case of the row: one with a name and a picture, one with neither, and
  // one whose name contains markup.
  std::vector<XAccount> accounts = {{"a1", "ann", "Ann", "https://img.example/ann.png"},
                                    {"b2", "bob", std::nullopt, std::nullopt},
                                    {"c3", "cy", "Cy <b>", std::nullopt}};
  std::optional<std::string> accounts_error;
  // Makes the request throw instead of returning an error, as a job that breaks down would.
  bool accounts_throw = false;
  Settings settings;
  std::optional<std::string> settings_error;
  std::optional<std::string> save_error;
  std::vector<std::pair<std::string, RepostSettings>> saves;
  // The request sets started when it arrives and then waits for release. A promise can be set only
  // once, so each gate serves a single request.
  struct Gate {
    std::promise<void> started, release;
  };
  std::shared_ptr<Gate> gate;

  void log(std::string call) {
    std::lock_guard lk(mu);
    calls.push_back(std::move(call));
  }
  std::vector<std::string> logged() {
    // Returns a copy made under the lock, so a test can compare it while a request goes on
    // logging.
    std::lock_guard lk(mu);
    return calls;
  }

  // The three functions capture this object by pointer, so it has to outlive the dialog that calls
  // them.
  std::shared_ptr<const RepostServices> services() {
    RepostServices s;
    s.fetch_accounts = [this](const Session&) -> base::Result<std::vector<XAccount>> {
      log("accounts");
      // The exchange takes the gate away as it reads it, so only the first request waits and a
      // later one passes straight through. The local copy keeps the gate alive meanwhile.
      if (auto g = std::exchange(gate, nullptr)) {
        // Signalled before the wait; the other way round the test and the request would wait for
        // each other.
        g->started.set_value();
        g->release.get_future().wait();
      }
      // Logged after the gate, so "settings" following this entry proves that the second load
      // didn't start early. The outcome is also chosen only from here on, so a test may change it
      // while the request is held.
      log("accounts done");
      if (accounts_throw) throw std::runtime_error("pool fell over");
      if (accounts_error) return base::Error(*accounts_error);
      return accounts;
    };
    s.fetch_settings = [this](const Session&) -> base::Result<Settings> {
      log("settings");
      if (settings_error) return base::Error(*settings_error);
      return settings;
    };
    s.save_settings = [this](const Session&, const std::string& id, const RepostSettings& sent) -> base::Status {
      log("save " + id);
      {
        // The lock has a scope of its own because log() takes the same mutex, which can't be
        // locked twice by one thread.
        std::lock_guard lk(mu);
        saves.emplace_back(id, sent);
      }
      // The save is recorded before it is refused, so tests can check what a failed save sent.
      if (save_error) return base::Error(*save_error);
      return base::Status();
    };
    return std::make_shared<const RepostServices>(std::move(s));
  }
};

// Both delays are in minutes, first the one before the repost, then the one before it is undone,
// where 0 keeps it.
RepostSettings settings_of(bool enabled, std::int64_t repost, std::int64_t unrepost,
                           std::vector<CrossAccountRule> rules = {}) {
  return RepostSettings{enabled, repost, unrepost, std::move(rules)};
}

// Drives the dialog over the fake backend. The usual order is to set the backend's replies, mount,
// open, and then work on rows found by handle. Rows are looked up again after a click or an input,
// since a render may have replaced the nodes.
class RepostModalTest : public ::testing::Test {
 protected:
  void mount(bool signed_in = true) {
    if (signed_in) session_.set(Session{"dev", "ref", "a@b.c", std::nullopt, std::nullopt});
    host_.mount(rx::component(RepostSettingsModal,
                              RepostSettingsModalProps{open_, session_, backend_.services()},
                              "RepostSettingsModal"));
  }
  // Settling carries both loads to their end. Tests that need to look in between set the signal
  // themselves and run only what is ready.
  void open() {
    open_.set(true);
    host_.settle();
  }
  // The row of an account, by its handle.
  DomNode* row(std::string_view handle) {
    for (DomNode* r : host_.find_all(".repost-row"))
      if (text_content(query(r, ".repost-row-handle")) == "@" + std::string(handle)) return r;
    // Null when there is no such handle.
    return nullptr;
  }
  static DomNode* button(DomNode* scope, std::string_view label) {
    // The whole label must match, so "Saved" doesn't find "Save changes". Null for a missing
    // button lets tests check that it is absent.
    for (DomNode* b : query_all(scope, "button"))
      if (text_content(b) == label) return b;
    return nullptr;
  }
  // The cross-account item of another account, by its handle.
  static DomNode* cross_item(DomNode* scope, std::string_view handle) {
    // An item reads like "bob  ·  @bob", so the end of the text is compared. The @ is part of it,
    // so a handle that merely ends the same way isn't taken.
    for (DomNode* item : query_all(scope, ".repost-cross-row"))
      if (text_content(query(item, ".repost-cross-item")).ends_with("@" + std::string(handle))) return item;
    return nullptr;
  }
  // Opens the first unit menu inside `scope` and picks `unit` from it.
  void choose_unit(DomNode* scope, std::string_view unit) {
    // The menu is opened first, so that its items can be found inside the scope.
    host_.click(query(scope, ".dd-trigger"));
    for (DomNode* item : query_all(scope, ".dd-item"))
      if (text_content(query(item, ".dd-item-label")) == unit) {
        host_.click(item);
        // Leaves the loop at once, because the click may have changed the nodes the list still
        // points to.
        return;
      }
    // FAIL returns from this helper only, and it needs a void function.
    FAIL() << "no unit " << unit;
  }
  // Within a row index 0 is the repost delay and 1 the delay before undoing it. Within a
  // cross-account item the count starts again at 0 for that account's own pair.
  std::string field(DomNode* scope, int index) { return query_all(scope, ".repost-num").at(index)->value; }
  std::string unit(DomNode* scope, int index) {
    return text_content(query_all(scope, ".dd-trigger-label").at(index));
  }
  rx::Signal<bool> open_;
  rx::Signal<std::optional<Session>> session_;
  FakeRepostBackend backend_;
  // Declared last and so destroyed first, before the backend that its services point to.
  HeadlessHost host_;
};

TEST_F(RepostModalTest, SignedOutAsksForALogInAndSendsNothing) {
  mount(false);
  EXPECT_EQ(host_.find(".confirm-backdrop"), nullptr);
  open();
  EXPECT_EQ(text_content(host_.get(".posts-status-err")), "Log in to manage repost settings.");
  EXPECT_TRUE(backend_.logged().empty());
  // A session set later is used at the next opening only.
  session_.set(Session{"dev", "ref", "a@b.c", std::nullopt, std::nullopt});
  host_.settle();
  // Signing in while the dialog is open starts no load.
  EXPECT_TRUE(backend_.logged().empty());
  host_.click(host_.get_text("Done"));
  EXPECT_EQ(host_.find(".confirm-backdrop"), nullptr);
  open();
  EXPECT_EQ(backend_.logged(), (std::vector<std::string>{"accounts", "accounts done", "settings"}));
}

TEST_F(RepostModalTest, TheLoadsRunOneAfterTheOtherAndTheFirstFailureWins) {
  // The first case fails in both loads, to show which text is kept; the second throws instead of
  // returning an error.
  const struct {
    const char* name;
    std::optional<std::string> accounts_error, settings_error;
    bool accounts_throw;
    const char* shown;
  } cases[] = {
      {"accounts refused", "Couldn't load X accounts (HTTP 500).", "Couldn't load repost settings: no", false,
       "Couldn't load X accounts (HTTP 500)."},
      {"accounts job fell over", std::nullopt, "Couldn't load repost settings: no", true,
       "join error: job panicked: pool fell over"},
      {"settings refused", std::nullopt, "Offline — can't reach Tessarvolde.", false,
       "Offline — can't reach Tessarvolde."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The backend is shared by the cases, so the log and each reply are reset before the next one.
    backend_.calls.clear();
    backend_.accounts_error = c.accounts_error;
    backend_.settings_error = c.settings_error;
    backend_.accounts_throw = c.accounts_throw;
    // A new gate per case, since the last one has been used up.
    auto gate = std::make_shared<FakeRepostBackend::Gate>();
    backend_.gate = gate;
    mount();
    open_.set(true);
    // Runs what is ready without waiting for the request, which is held until the gate opens
    // below.
    host_.loop().run_ready();
    // Waits until the request has been logged and stands at the gate; without this the checks
    // below could run too early.
    gate->started.get_future().wait();
    // The accounts are on their way: the settings wait for them.
    EXPECT_EQ(text_content(host_.get(".posts-loading")), "Loading X accounts…");
    EXPECT_EQ(backend_.logged(), std::vector<std::string>{"accounts"});
    gate->release.set_value();
    host_.settle();
    // The settings are requested even after the accounts have failed, and the error of the
    // accounts is still the one shown.
    EXPECT_EQ(backend_.logged(), (std::vector<std::string>{"accounts", "accounts done", "settings"}));
    EXPECT_EQ(text_content(host_.get(".repost-card .posts-status-err")), c.shown);
    EXPECT_EQ(host_.find(".repost-row"), nullptr);
    host_.click(host_.get_text("Done"));
    EXPECT_FALSE(open_.peek());
    // Takes the dialog down so that the next case mounts into an empty host.
    host_.runtime().unmount_all();
  }
}

TEST_F(RepostModalTest, NoAccountConnected) {
  backend_.accounts.clear();
  mount();
  open();
  EXPECT_EQ(text_content(host_.get(".posts-empty")), "No X account connected yet.");
  host_.click(host_.get_text("Done"));
  EXPECT_EQ(host_.find(".confirm-backdrop"), nullptr);
}

TEST_F(RepostModalTest, RowsShowTheirAccountsAndStoredSettings) {
  // Of the three rules only the one for c3 can be shown: zz is no connected account and a1 is the
  // row itself.
  backend_.settings["a1"] = settings_of(true, 120, 90, {{"c3", 60, 0}, {"zz", 5, 5}, {"a1", 1, 1}});
  // Settings stored for an account that is no longer there make no row, so the count below stays
  // at three.
  backend_.settings["gone"] = settings_of(true, 1, 1);
  mount();
  open();
  ASSERT_EQ(host_.find_all(".repost-row").size(), 3u);

  DomNode* ann = row("ann");
  EXPECT_EQ(*query(ann, "img.repost-row-avatar")->attr("src"), "https://img.example/ann.png");
  EXPECT_EQ(text_content(query(ann, ".repost-row-name")), "Ann");
  EXPECT_TRUE(query(ann, ".repost-row-toggle input")->checked);
  EXPECT_EQ(text_content(query(ann, ".repost-row-toggle span")), "Auto-repost on");
  // 120 minutes are whole hours and show as 2 hours; 90 are not, so they stay 90 minutes.
  EXPECT_EQ(field(ann, 0), "2");
  EXPECT_EQ(unit(ann, 0), "hours");
  EXPECT_EQ(field(ann, 1), "90");
  EXPECT_EQ(unit(ann, 1), "minutes");
  // The other accounts, in order: never the row's own, never an unknown id.
  std::vector<std::string> items;
  for (DomNode* item : query_all(ann, ".repost-cross-item span")) items.push_back(text_content(item));
  EXPECT_EQ(items, (std::vector<std::string>{"bob  ·  @bob", "Cy <b>  ·  @cy"}));
  EXPECT_EQ(query(ann, "b"), nullptr);  // a name is text, never markup
  EXPECT_EQ(*cross_item(ann, "cy")->attr("class"), "repost-cross-row checked");
  EXPECT_EQ(field(cross_item(ann, "cy"), 0), "1");
  EXPECT_EQ(unit(cross_item(ann, "cy"), 0), "hours");
  EXPECT_EQ(*cross_item(ann, "bob")->attr("class"), "repost-cross-row");
  // The delays of another account appear only once it is checked.
  EXPECT_EQ(query(cross_item(ann, "bob"), ".repost-cross-timing"), nullptr);
  EXPECT_EQ(text_content(button(ann, "Saved")), "Saved");
  // With nothing changed the button reads "Saved" and can't be pressed, and there is nothing to
  // discard.
  EXPECT_NE(button(ann, "Saved")->attr("disabled"), nullptr);
  EXPECT_EQ(button(ann, "Discard"), nullptr);

  // Without stored settings: off, no delays, a disabled "Saved"; switched
  // on, both delays 0 in minutes and nothing checked.
  DomNode* bob = row("bob");
  // Without a picture address the avatar is an empty div instead of an image.
  EXPECT_EQ(query(bob, "div.repost-row-avatar")->children.size(), 0u);
  // Without a display name the handle takes its place.
  EXPECT_EQ(text_content(query(bob, ".repost-row-name")), "bob");
  EXPECT_EQ(text_content(query(bob, ".repost-row-toggle span")), "Auto-repost off");
  EXPECT_EQ(query(bob, ".repost-knob"), nullptr);
  host_.click(query(bob, ".repost-row-toggle input"));
  // Fetched again, because the switch made the row render anew with its delay fields.
  bob = row("bob");
  EXPECT_EQ(field(bob, 0), "0");
  EXPECT_EQ(unit(bob, 0), "minutes");
  EXPECT_EQ(field(bob, 1), "0");
  EXPECT_EQ(query_all(bob, ".repost-cross-row.checked").size(), 0u);
  EXPECT_EQ(text_content(query(bob, ".posts-hint")), "Set to 0 to keep the repost forever.");
}

TEST_F(RepostModalTest, OneAccountHasNoCrossAccountPart) {
  // Keeps only ann, so there is nobody else to repost from.
  backend_.accounts.resize(1);
  backend_.settings["a1"] = settings_of(true, 0, 0);
  mount();
  open();
  // The two delays of the row itself remain.
  EXPECT_EQ(host_.find_all(".repost-knob").size(), 2u);
  EXPECT_EQ(host_.find_text("Also repost from these accounts"), nullptr);
}

TEST_F(RepostModalTest, AnEditInHoursAndARuleAreSavedAsShown) {
  backend_.settings["a1"] = settings_of(true, 90, 0);
  mount();
  open();
  DomNode* ann = row("ann");
  // Changing the unit keeps the number and so changes the delay: 90 hours are 5400 minutes.
  choose_unit(query_all(ann, ".repost-knob-row").at(0), "hours");  // 90 minutes → 90 hours
  ann = row("ann");
  EXPECT_EQ(field(ann, 0), "90");
  // The leading plus is accepted, and the value is sent as 7 minutes.
  host_.input(query_all(ann, ".repost-num").at(1), "+7");
  host_.click(query(cross_item(row("ann"), "bob"), "input"));
  DomNode* bob_item = cross_item(row("ann"), "bob");
  // The rule is new and counts in minutes, so 60 typed here means 60 minutes, whatever unit is
  // shown afterwards.
  host_.input(query_all(bob_item, ".repost-num").at(0), "60");
  // 60 minutes show as 1 hour at the next render.
  bob_item = cross_item(row("ann"), "bob");
  EXPECT_EQ(query_all(bob_item, ".repost-num").at(0)->value, "1");
  EXPECT_EQ(text_content(query_all(bob_item, ".dd-trigger-label").at(0)), "hours");
  EXPECT_EQ(text_content(query(bob_item, ".posts-hint")), "0 = keep forever");

  ann = row("ann");
  EXPECT_NE(button(ann, "Discard"), nullptr);
  host_.click(button(ann, "Save changes"));
  EXPECT_EQ(text_content(query(row("ann"), ".posts-status-ok")), "Saved ✓");
  EXPECT_NE(button(row("ann"), "Saved")->attr("disabled"), nullptr);
  // Exactly one save for all the edits: nothing was sent while typing.
  ASSERT_EQ(backend_.saves.size(), 1u);
  EXPECT_EQ(backend_.saves[0].first, "a1");
  // The values go out in minutes whatever unit was shown: 90 hours as 5400, and bob's 1 hour as
  // 60, with 0 for the delay nobody touched.
  EXPECT_EQ(backend_.saves[0].second, settings_of(true, 5400, 7, {{"b2", 60, 0}}));

  // A further edit after the save: "Saved ✓" goes, the row is dirty again.
  host_.input(query_all(row("ann"), ".repost-num").at(1), "8");
  EXPECT_EQ(query(row("ann"), ".posts-status-ok"), nullptr);
  // Here the attribute must be missing, so the button can be pressed again.
  EXPECT_EQ(button(row("ann"), "Save changes")->attr("disabled"), nullptr);
}

TEST_F(RepostModalTest, AFailedSaveShowsItsTextUntilDiscard) {
  // The rule names an account that isn't connected, so the row can't show it, yet it must survive
  // an edit of something else.
  backend_.settings["b2"] = settings_of(false, 0, 0, {{"zz", 4, 4}});
  backend_.save_error = "That X account is no longer connected.";
  mount();
  open();
  host_.click(query(row("bob"), ".repost-row-toggle input"));
  host_.click(button(row("bob"), "Save changes"));
  DomNode* bob = row("bob");
  EXPECT_EQ(text_content(query(bob, ".posts-status-err")), "That X account is no longer connected.");
  // After a failure the edit is still unsaved, so the button stays usable for another try.
  EXPECT_EQ(button(bob, "Save changes")->attr("disabled"), nullptr);
  // The unknown account's rule is kept and sent.
  ASSERT_EQ(backend_.saves.size(), 1u);
  EXPECT_EQ(backend_.saves[0].second, settings_of(true, 0, 0, {{"zz", 4, 4}}));

  host_.click(button(bob, "Discard"));
  bob = row("bob");
  EXPECT_EQ(query(bob, ".posts-status-err"), nullptr);
  // The failed save didn't become the new starting point: Discard goes back to the loaded
  // settings, where the switch was off.
  EXPECT_EQ(text_content(query(bob, ".repost-row-toggle span")), "Auto-repost off");
  EXPECT_NE(button(bob, "Saved"), nullptr);
}

TEST_F(RepostModalTest, SaveWhileSignedOutDoesNothing) {
  mount();
  open();
  host_.click(query(row("ann"), ".repost-row-toggle input"));
  // Signs out after the edit, with the dialog still open and its rows on the page.
  session_.set(std::nullopt);
  host_.settle();
  host_.click(button(row("ann"), "Save changes"));
  EXPECT_TRUE(backend_.saves.empty());
  // The edit isn't marked as saved; the button still offers to save it.
  EXPECT_NE(button(row("ann"), "Save changes"), nullptr);
}

TEST_F(RepostModalTest, ClicksInTheCardStayAndClosingDropsUnsavedEdits) {
  backend_.settings["a1"] = settings_of(true, 30, 0);
  mount();
  open();
  // Clicks at several depths of the card must not reach the backdrop's closing handler.
  for (const char* inside : {".repost-card", ".repost-intro", ".repost-row", ".repost-knob-label"}) {
    host_.click(host_.get(inside));
    EXPECT_TRUE(open_.peek()) << inside;
  }
  host_.input(query_all(row("ann"), ".repost-num").at(0), "45");
  host_.click(host_.get(".confirm-backdrop"));
  EXPECT_FALSE(open_.peek());
  EXPECT_EQ(host_.find(".repost-card"), nullptr);
  open();
  // Opening again shows the stored 30 instead of the 45 typed before closing.
  EXPECT_EQ(field(row("ann"), 0), "30");
  EXPECT_NE(button(row("ann"), "Saved"), nullptr);
  EXPECT_TRUE(backend_.saves.empty());
}

TEST_F(RepostModalTest, TheLoadThatFinishesLastDecides) {
  auto gate = std::make_shared<FakeRepostBackend::Gate>();
  backend_.gate = gate;
  // Read only after the gate opens, so at this point it merely describes how the first load would
  // end.
  backend_.accounts_error = "Couldn't load X accounts (HTTP 503).";
  mount();
  open_.set(true);
  host_.loop().run_ready();
  gate->started.get_future().wait();
  // Closed and opened again while the first load waits: the second load
  // finishes first and shows its accounts...
  open_.set(false);
  // Lets the dialog take in the closing; set back to true at once, the signal might never be seen
  // as closed.
  host_.loop().run_ready();
  // The second request passes without a gate and must succeed, so the error is cleared while the
  // first is still held.
  backend_.accounts_error.reset();
  open_.set(true);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Settling can't be used here while the first request is held, so the loop is run by hand until
  // rows appear. The deadline turns a dialog that never loads into a failed check instead of a
  // hang.
  while (host_.find(".repost-row") == nullptr && std::chrono::steady_clock::now() < deadline) {
    host_.loop().run_ready();
    std::this_thread::yield();
  }
  EXPECT_EQ(host_.find_all(".repost-row").size(), 3u);
  // ...until the first one, still failing, finishes after it.
  backend_.accounts_error = "Couldn't load X accounts (HTTP 503).";
  // The error was put back before this line, so the held request finds it as soon as it goes on.
  gate->release.set_value();
  host_.settle();
  // Closing didn't cancel the first load: its late result replaces the rows already shown.
  EXPECT_EQ(text_content(host_.get(".repost-card .posts-status-err")), "Couldn't load X accounts (HTTP 503).");
}

}  // namespace
}  // namespace tv
