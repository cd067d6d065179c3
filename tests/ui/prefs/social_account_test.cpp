// The Social and Account tabs: lists, connect and disconnect against the
// local backend, sign-in, and a log-out that stops every writer first.

#include "app/backend/backend_url.h"
#include "app/sync/sync_status.h"
#include "app/sync/upload_sweep.h"
#include "app/workspaces.h"
#include "base/fs.h"
#include "prefs_fixture.h"

namespace tv::prefs_test {
namespace {

// An absent name or picture stays nullopt and not an empty string, so a test can tell an account
// without a display name from one that has it: "bo" below gives the row "@bo" and nothing more.
XAccount x_account(std::string id, std::string user, std::optional<std::string> name = std::nullopt,
                   std::optional<std::string> image = std::nullopt) {
  return {std::move(id), std::move(user), std::move(name), std::move(image)};
}

// With no display given the field is an empty string, and the row then shows just platform and
// handle, as in "youtube@yt".
ZernioAccount zernio_account(std::string id, std::string platform, std::string user, std::string display = "") {
  return {std::move(id), std::move(platform), std::move(user), std::move(display), true};
}

class SocialTab : public PrefsFixture {
 protected:
  // Each entry is the whole text of a row with its parts run together, so handle "@ana" and name
  // "Ana <b>" are compared as "@anaAna <b>".
  std::vector<std::string> row_texts() { return texts(".prefs-social-row"); }
};

TEST_F(SocialTab, SignedOutShowsTheHintAndFetchesNothing) {
  mount();
  open();
  choose("Social");
  EXPECT_EQ(texts(".prefs-section .prefs-section-title"), std::vector<std::string>{"Social"});
  EXPECT_EQ(texts(".prefs-section .prefs-row"), std::vector<std::string>{"Sign in to manage social accounts."});
  // This line proves that the effect ran and the next that it stopped for lack of a session.
  // Checking just for an empty list would also pass if the effect had never run.
  EXPECT_TRUE(diag_.contains("[social] accounts effect: tab=Social refresh=0"));
  EXPECT_TRUE(diag_.contains("[social] accounts effect: no session, skipping fetch"));
}

TEST_F(SocialTab, RowsBadgesAndTextOnly) {
  // The three accounts cover a name with markup and an https picture, neither name nor picture,
  // and a picture whose scheme must not reach an img element.
  x_reply_ = std::vector<XAccount>{x_account("1", "ana", "Ana <b>", "https://img.example/a.png"),
                                   x_account("2", "bo"), x_account("3", "cy", std::nullopt, "javascript:alert(1)")};
  zernio_reply_ = std::vector<ZernioAccount>{zernio_account("z1", "youtube", "yt"),
                                             zernio_account("z2", "TikTok", "tt", "Tik \u202eTok")};
  sign_in();
  mount();
  open();
  // The gate is shut before the click so that the X fetch is still pending when the loading text
  // is looked for. The click leaves the host unsettled for the same reason.
  x_gate_.close();
  click_without_settling(tab_button("Social"));
  EXPECT_NE(host_.find_text("Loading\u2026"), nullptr);
  x_gate_.open();
  host_.settle();
  EXPECT_EQ(texts(".prefs-section-title--sub"),
            (std::vector<std::string>{"X / Twitter", "Other platforms", "Add account"}));
  // The platform icon is matched by exact case: "TikTok" gets the globe here, while "tiktok" gets
  // the musical note in DisconnectRemovesRowsOnlyOnSuccess. The direction override in the display
  // name is kept in the text as it came.
  EXPECT_EQ(row_texts(), (std::vector<std::string>{"@anaAna <b>", "@bo", "@cy", "\u25B6 youtube@yt",
                                                   "\U0001F310 TikTokTik \u202eTok@tt"}));
  // Only an http(s) picture is shown; names are text.
  auto images = host_.find_all("img.prefs-social-avatar");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(*images[0]->attr("src"), "https://img.example/a.png");
  // Had the name "Ana <b>" been parsed as markup, a b element would stand inside the row.
  EXPECT_EQ(host_.find(".prefs-social-row b"), nullptr);
  EXPECT_TRUE(diag_.contains("[social] X accounts: 3 connected"));
  EXPECT_TRUE(diag_.contains("[social] Zernio accounts: 2 connected"));
  EXPECT_EQ(texts(".prefs-plan-btn-name"), (std::vector<std::string>{"X / Twitter", "Instagram", "TikTok", "YouTube"}));

  // Signing out drops the lists; signing in while the tab shows fetches them.
  props_.session.set(std::nullopt);
  host_.settle();
  EXPECT_NE(host_.find_text("Sign in to manage social accounts."), nullptr);
  // The replies are swapped before sign_in because the session change itself starts the fetch;
  // nobody chooses the tab again. With the Zernio list empty, "@next" must be the sole row.
  x_reply_ = std::vector<XAccount>{x_account("9", "next")};
  zernio_reply_ = std::vector<ZernioAccount>{};
  sign_in();
  host_.settle();
  EXPECT_EQ(row_texts(), std::vector<std::string>{"@next"});
}

TEST_F(SocialTab, AFailedListKeepsItsRowsAndTheLaterFetchWins) {
  sign_in();
  // Atomic because two fetches can be in flight at once. The number decides the role: call 1 waits
  // at the gate and answers "slow", later calls answer "quick" at once.
  std::atomic<int> calls{0};
  services_->fetch_x_accounts = [this, &calls](const Session&) -> base::Result<std::vector<XAccount>> {
    if (++calls == 1) {
      x_gate_.wait();
      return std::vector<XAccount>{x_account("a", "slow")};
    }
    return std::vector<XAccount>{x_account("b", "quick")};
  };
  mount();
  open();
  x_gate_.close();
  // Leaving the tab and coming back starts a second fetch while the first is held. None of the
  // three clicks settles, since the held fetch cannot finish until the gate opens.
  click_without_settling(tab_button("Social"));
  click_without_settling(tab_button("Storage"));
  click_without_settling(tab_button("Social"));
  // The second fetch ends first; the first still waits.
  EXPECT_TRUE(run_until([&] { return row_texts() == std::vector<std::string>{"@quick"}; }));
  // The order of completion decides, not the order of starting: the older fetch now ends last, so
  // its "@slow" replaces the "@quick" already on show.
  x_gate_.open();
  host_.settle();
  EXPECT_EQ(row_texts(), std::vector<std::string>{"@slow"});

  // The two lists are fetched independently. The Zernio failure is logged, and the X list still
  // refreshes to "@quick" because this visit's X call is past the first.
  zernio_reply_ = base::Error("HTTP 502");
  choose("Storage");
  choose("Social");
  EXPECT_EQ(row_texts(), std::vector<std::string>{"@quick"});
  EXPECT_TRUE(diag_.contains("[social] Zernio accounts fetch error: HTTP 502"));
}

TEST_F(SocialTab, ConnectOpensTheConnectPageWithoutLoggingTheToken) {
  sign_in();
  mount();
  open();
  choose("Social");
  // A failed mint shows its message; any connect click clears it.
  backend_.script("POST", "/api/devices/mint-web-token", {.status = 500, .body = R"({"error":"mint broke"})"});
  host_.click(button("Instagram"));
  EXPECT_EQ(text_content(host_.get(".prefs-hint--error")), "mint-web-token failed (HTTP 500): mint broke");
  EXPECT_TRUE(platform_.opened_urls.empty());

  // The scripted 500 answered one request, so this second click gets the backend's own reply and a
  // real token.
  host_.click(button("Instagram"));
  EXPECT_EQ(host_.find(".prefs-hint--error"), nullptr);
  ASSERT_EQ(platform_.opened_urls.size(), 1u);
  const std::string& url = platform_.opened_urls[0];
  const std::string prefix = backend_.url() + "/connect?platform=instagram&wt=wt_";
  EXPECT_EQ(url.rfind(prefix, 0), 0u) << url;
  EXPECT_NE(url.find("&workspace_uuid=" + current_workspace_id()), std::string::npos) << url;
  // The token lies between "&wt=" and "&workspace_uuid", and the 4 is the length of "&wt=". For
  // "&wt=abc&workspace_uuid" the marks are at 0 and 7, so three characters from position 4 are
  // taken: "abc".
  const std::string token = url.substr(url.find("&wt=") + 4, url.find("&workspace_uuid") - url.find("&wt=") - 4);
  // The token is searched for in each logged line, whatever its tag. The next check shows that the
  // address is logged all the same, with the token's length in its place.
  for (const auto& line : diag_.lines()) EXPECT_EQ(line.find(token), std::string::npos) << line;
  EXPECT_TRUE(diag_.contains(fmt::format("&wt=<{} bytes>&", token.size())));
  for (DomNode* b : host_.find_all(".prefs-plan-btn")) EXPECT_EQ(b->attr("disabled"), nullptr);
}

TEST_F(SocialTab, DisconnectRemovesRowsOnlyOnSuccess) {
  // Two X accounts share the id "dup" on purpose, with another between them, to show that removal
  // goes by id and not by row position.
  x_reply_ = std::vector<XAccount>{x_account("dup", "one"), x_account("keep", "two"), x_account("dup", "three")};
  zernio_reply_ = std::vector<ZernioAccount>{zernio_account("z1", "tiktok", "tt")};
  sign_in();
  mount();
  open();
  choose("Social");
  backend_.script("POST", "/api/zernio/disconnect", {.status = 404, .body = R"({"error":"account not found"})"});
  // The buttons follow the row order, three X rows and then the Zernio one, so index 3 is "z1" and
  // index 0 below is the first "dup".
  host_.click(host_.find_all(".prefs-ws-row button.ghost")[3]);
  EXPECT_EQ(row_texts().size(), 4u);  // 404: the row stays

  backend_.script("POST", "/api/x/disconnect", {.status = 200, .body = R"({"ok":true})"});
  // One click sends one request, yet both "dup" rows go: of four rows, "@two" and the Zernio row
  // are left.
  host_.click(host_.find_all(".prefs-ws-row button.ghost")[0]);
  EXPECT_EQ(row_texts(), (std::vector<std::string>{"@two", "\U0001F3B5 tiktok@tt"}));
  auto sent = backend_.requests_to("/api/x/disconnect");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"id":"dup"})");
  // The two services name the id differently in the body, "id" for X and "account_id" for Zernio.
  // This request was sent even though its 404 left the row in place.
  EXPECT_EQ(backend_.requests_to("/api/zernio/disconnect")[0].body, R"({"account_id":"z1"})");
}

TEST_F(SocialTab, OpenHandsOverToTheRepostSettings) {
  sign_in();
  mount();
  open();
  choose("Social");
  host_.click(button("Open"));
  EXPECT_FALSE(props_.is_open.peek());
  EXPECT_TRUE(props_.repost_settings_open.peek());
}

// ---- Account ------------------------------------------------------------

class AccountTab : public PrefsFixture {
 protected:
  std::filesystem::path support() { return home_.path() / "Library/Application Support/Tessarvolde"; }
  // The revoke runs on a thread of its own; polled with a bound, so that it
  // never outlives the test.
  std::vector<backend_test::SeenRequest> wait_for_revoke() {
    std::vector<backend_test::SeenRequest> revokes;
    // At most 400 tries of 25 ms, about ten seconds in all. On running out the list is empty, so a
    // caller that expects one revoke fails on the size and does not hang.
    for (int i = 0; i < 400 && revokes.empty(); ++i) {
      revokes = backend_.requests_to("/api/devices/self-disconnect");
      if (revokes.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return revokes;
  }
};

TEST_F(AccountTab, SignedOutLogsInThroughTheBrowser) {
  mount();
  open();
  choose("Account");
  EXPECT_EQ(child_texts(".prefs-account-row"), (std::vector<std::string>{"Not signed in", "Log in"}));
  host_.click(button("Log in"));
  EXPECT_EQ(platform_.opened_urls, std::vector<std::string>{backend_.url() + "/desktop-login"});
  // Logging in just opens the page; the session arrives separately through the signal. This one
  // has no e-mail, so the row falls back to "Signed in".
  Session s{"d", "r", std::nullopt, std::nullopt, std::nullopt};
  props_.session.set(s);
  host_.settle();
  EXPECT_EQ(child_texts(".prefs-account-row"), (std::vector<std::string>{"Signed in", "Log out"}));
}

TEST_F(AccountTab, TheConfirmationCountsUploadsAndCancelKeepsEverything) {
  sign_in();
  mount();
  open();
  choose("Account");
  EXPECT_EQ(text_content(host_.get(".prefs-account-email")), "ana@example.com");
  // The counts pick the wording: 12 takes the plural, 1 takes "file" and "is", and 0 drops both
  // the warning and "Sync first", leaving a plain "Log out".
  const struct {
    std::uint64_t unsynced;
    const char* message;
    std::vector<std::string> buttons;
  } cases[] = {
      {12, "12 files on this computer are not synced yet and will be deleted.",
       {"Cancel", "Sync first", "Log out anyway"}},
      {1, "1 file on this computer is not synced yet and will be deleted.",
       {"Cancel", "Sync first", "Log out anyway"}},
      {0, "Log out of Tessarvolde on this computer?", {"Cancel", "Log out"}},
  };
  for (const auto& c : cases) {
    // The count is replaced before the click because the question is worded when it opens. The
    // value is copied into the lambda, which therefore does not depend on the loop variable.
    services_->count_unsynced = [n = c.unsynced] { return n; };
    host_.click(button("Log out"));
    EXPECT_EQ(text_content(host_.get(".confirm-message")), c.message);
    EXPECT_EQ(child_texts(".confirm-actions"), c.buttons);
    EXPECT_EQ(text_content(host_.get(".confirm-title")), "Preferences");  // the modal's title comes first
    host_.click(button("Cancel"));
    EXPECT_EQ(host_.find(".confirm-message"), nullptr);
  }
  // After three cancelled questions the session file must still load: Cancel may not touch the
  // disk.
  EXPECT_TRUE(load_session());
  EXPECT_TRUE(props_.is_open.peek());
}

// A sign-in whose refresh token has lapsed can upload nothing: its question
// offers no "Sync first", whose wait would never end.
TEST_F(AccountTab, ALapsedSignInIsNotOfferedSyncFirst) {
  Session s = sign_in();
  // An expiry long past makes the refresh token lapsed whatever the test clock says. The changed
  // session goes into the signal before mounting, so the tab never sees the valid one.
  s.refresh_token_expires_at = "2000-01-01T00:00:00.000Z";
  props_.session.set(s);
  mount();
  open();
  choose("Account");
  services_->count_unsynced = [] { return std::uint64_t{2}; };
  host_.click(button("Log out"));
  EXPECT_EQ(text_content(host_.get(".confirm-message")),
            "2 files on this computer are not synced yet and will be deleted.");
  EXPECT_EQ(child_texts(".confirm-actions"), (std::vector<std::string>{"Cancel", "Log out anyway"}));
}

// What the sync has not uploaded yet is counted from the disk against the
// sync record: a render made offline, say.
TEST_F(AccountTab, TheRealCountIsWhatTheCloudDoesNotHold) {
  sign_in();
  const std::string id = create_default_workspace();
  const auto folder = support() / "workspaces" / id / "clips" / "v" / "c";
  testsupport::write_text(folder / "export-9x16-1.mp4", "render");
  EXPECT_GE(files_not_in_cloud(), 1u);
  // The first check is a lower bound, as the new workspace may hold other files that count. Taking
  // the number as a baseline makes the next check exact: one more file, one more in the count.
  const auto before = files_not_in_cloud();
  testsupport::write_text(folder / "clip.json", "{}");
  EXPECT_EQ(files_not_in_cloud(), before + 1);
}

// "Sync first" asks for uploads, shows the count falling, and logs out once
// nothing is left; Cancel stops the wait and keeps everything.
TEST_F(AccountTab, SyncFirstWaitsForTheUploadsThenLogsOut) {
  sign_in();
  mount();
  open();
  choose("Account");
  // The lambda below holds this by reference, so lowering it plays the part of uploads finishing
  // between two polls.
  std::uint64_t left = 3;
  int syncs = 0;
  services_->count_unsynced = [&left] { return left; };
  services_->sync_now = [&syncs] { ++syncs; };
  host_.click(button("Log out"));
  host_.click(button("Sync first", ".confirm-actions"));
  EXPECT_EQ(syncs, 1);
  EXPECT_EQ(text_content(button("Syncing\u2026", ".confirm-actions")), "Syncing\u2026");
  left = 2;
  // One second on the test clock is enough for the wait to count again and reword the question
  // from 3 files to 2.
  host_.advance(1000);
  host_.settle();
  EXPECT_EQ(text_content(host_.get(".confirm-message")),
            "2 files on this computer are not synced yet and will be deleted.");
  EXPECT_TRUE(props_.session.peek());
  host_.click(button("Cancel", ".confirm-actions"));
  // Five more seconds pass after Cancel. A wait that was still alive would poll again and bring
  // its question back or end in a log-out.
  host_.advance(5000);
  host_.settle();
  EXPECT_TRUE(props_.session.peek());
  EXPECT_EQ(host_.find(".confirm-message"), nullptr);

  host_.click(button("Log out"));
  host_.click(button("Sync first", ".confirm-actions"));
  // With nothing left, the next poll logs out by itself, without another click on the question.
  left = 0;
  host_.advance(1000);
  host_.settle();
  EXPECT_FALSE(props_.session.peek());
  EXPECT_FALSE(load_session());
  EXPECT_EQ(wait_for_revoke().size(), 1u);
}

TEST_F(AccountTab, LogOutStopsWritersThenWipesThenSignsOut) {
  const Session s = sign_in();
  // One plain file and one file inside a folder, so the wipe must remove whole folders too. The
  // fixture makes the removal of refused.bin fail each time.
  testsupport::write_text(support() / "refused.bin", "x");
  testsupport::write_text(support() / "logs" / "a.log", "x");
  refused_entry_ = "refused.bin";
  const auto revision = WORKSPACE_REVISION.load();
  mount();
  open();
  choose("Account");
  host_.click(button("Log out"));
  host_.click(button("Log out", ".confirm-actions"));

  // The writers stop before anything is removed; the refused entry is tried
  // five times, 150 ms apart.
  const auto ev = events();
  // This must stop the test when it fails, since the next check reads three events from the start
  // of the list.
  ASSERT_GE(ev.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(ev.begin(), ev.begin() + 3),
            (std::vector<std::string>{"stop-sync", "cancel-renders", "stop-imports"}));
  // Five tries have four pauses between them, 600 ms in all; there is no pause after the last.
  EXPECT_EQ(std::count(ev.begin(), ev.end(), "remove refused.bin"), 5);
  EXPECT_EQ(std::count(ev.begin(), ev.end(), "pause 150"), 4);
  std::vector<std::string> attempts;
  for (const auto& line : diag_.lines())
    if (line.rfind("[wipe] attempt ", 0) == 0) attempts.push_back(line.substr(0, 17));
  // Each kept prefix is 17 characters, "[wipe] attempt 0:" up to its colon, so what the log says
  // after it can vary. Numbering starts at 0.
  EXPECT_EQ(attempts, (std::vector<std::string>{"[wipe] attempt 0:", "[wipe] attempt 1:", "[wipe] attempt 2:",
                                                "[wipe] attempt 3:", "[wipe] attempt 4:"}));
  EXPECT_TRUE(diag_.contains("[wipe] cleared everything under " + support().string()));

  // The folder stays, with only the refused entry.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(support())) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"refused.bin"});
  // One entry that cannot be removed does not hold up the log-out: the session still ends, the
  // modal closes and the reset runs once.
  EXPECT_FALSE(props_.session.peek());
  EXPECT_GT(WORKSPACE_REVISION.load(), revision);
  EXPECT_FALSE(props_.is_open.peek());
  EXPECT_EQ(resets_, 1);

  // The backend is told, with the revoked tokens and no Authorization.
  auto revokes = wait_for_revoke();
  ASSERT_EQ(revokes.size(), 1u);
  EXPECT_EQ(revokes[0].header("Authorization"), std::nullopt);
  auto body = base::json::parse(revokes[0].body);
  ASSERT_TRUE(body);
  // The session was copied before the log-out, because by now its file is gone. The revoke must
  // therefore carry tokens that were read before the wipe.
  EXPECT_EQ((*body)["refresh_token"], s.refresh_token);
  EXPECT_EQ((*body)["hardware_uuid"], *read_hardware_uuid());
}

TEST_F(AccountTab, SignOutIsSeenOnlyAfterTheWipe) {
  sign_in();
  mount();
  open();
  choose("Account");
  // The wipe holds on its first removal: the window is still signed in.
  testsupport::write_text(support() / "a.bin", "x");
  Gate wipe;
  wipe.close();
  // This stands in for the fixture's removal and blocks on the gate, which freezes the log-out
  // between deleting the session file and clearing the signal. The error code goes back to the
  // wipe, which decides on retries.
  services_->sign_out.remove_entry = [&wipe](const std::filesystem::path& p, bool folder) {
    wipe.wait();
    std::error_code ec;
    folder ? std::filesystem::remove_all(p, ec) : std::filesystem::remove(p, ec);
    return ec;
  };
  host_.click(button("Log out"));
  click_without_settling(button("Log out", ".confirm-actions"));
  EXPECT_TRUE(props_.session.peek());
  EXPECT_FALSE(load_session());  // the file went first
  EXPECT_EQ(text_content(button("Logging out\u2026", ".confirm-actions")), "Logging out\u2026");
  // The gate has to open before the host settles, because the log-out cannot finish while its
  // removal is held.
  wipe.open();
  host_.settle();
  EXPECT_FALSE(props_.session.peek());
  EXPECT_EQ(wait_for_revoke().size(), 1u);
}

TEST_F(AccountTab, NoSessionFileMeansNoRevoke) {
  // The session is put in the signal alone and no file is written. The window looks signed in, but
  // log-out finds no stored tokens to revoke.
  props_.session.set(Session{"d", "r", "ana@example.com", std::nullopt, std::nullopt});
  mount();
  open();
  choose("Account");
  host_.click(button("Log out"));
  host_.click(button("Log out", ".confirm-actions"));
  EXPECT_FALSE(props_.session.peek());
  EXPECT_TRUE(backend_.requests_to("/api/devices/self-disconnect").empty());
  // A non-zero result means the line does not start with "[auth]": with nothing to revoke, the
  // revoke path must not even log.
  for (const auto& line : diag_.lines()) EXPECT_NE(line.rfind("[auth]", 0), 0u) << line;
  EXPECT_TRUE(std::filesystem::is_directory(support()));
}

}  // namespace
}  // namespace tv::prefs_test
