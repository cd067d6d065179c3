/*
 * Drives the root frame by setting its cells and checks what is then drawn, and in the other
 * direction clicks in the frame and checks the cells. The first tests call plain helpers without a
 * mount; the others mount through the harness, change something, settle the host and look elements
 * up by class or text. Tests that need a workspace on disk save a session or choose a workspace
 * first. Where something happens after a delay, the test advances the host's clock itself.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"
#include "app/session.h"
#include "app/workspaces.h"
#include "clips/clip_record.h"
#include "media/library/video_info.h"
#include "desktop/platform.h"
#include "media/library/folders.h"
#include "ui/root/automation_triggers.h"
#include "ui/root/home_pane.h"
#include "ui/root/top_bar.h"
#include "ui/root/layout.h"
#include "ui/root/root_cells.h"
#include "ui/root/root_hooks.h"
#include "ui/shell/root_refreshers.h"
#include "ui/shell/shell_requests.h"
#include "app/update/available_update.h"
#include "ui/workspace_epoch.h"
#include "root_harness.h"

namespace tv {
namespace {

using RootLayoutTest = RootHarnessTest;

// A saved width is held between 160 and 480, so 100 becomes 160 and 900 becomes 480, while both
// limits themselves pass unchanged. With nothing saved the width is 200.
TEST(RootCells, SidebarWidthIsClampedOrDefaulted) {
  const struct {
    std::optional<std::uint32_t> saved;
    std::uint32_t width;
  } cases[] = {{100, 160}, {900, 480}, {std::nullopt, 200}, {160, 160}, {480, 480}, {321, 321}};
  for (const auto& c : cases) EXPECT_EQ(initial_sidebar_width(c.saved), c.width);
}

// The fill has one decimal and the label none: 5 of 12 is 41.67 percent, drawn as 41.7% and
// written as 42%. A total of 0 gives no ratio, so whatever the done count is, the bar shows a
// fixed 5% and "Starting…".
TEST(RootLayout, RestoreBarText) {
  const struct {
    std::uint64_t done, total;
    const char* style;
    const char* count;
  } cases[] = {{5, 12, "width: 41.7%", "42%"},
               {1, 3, "width: 33.3%", "33%"},
               {3, 3, "width: 100.0%", "100%"},
               {0, 0, "width: 5.0%", "Starting…"},
               {7, 0, "width: 5.0%", "Starting…"},
               // A counter that ran past its total still draws a full bar.
               {9, 3, "width: 100.0%", "100%"}};
  for (const auto& c : cases) {
    const RestoreBar bar = restore_bar(c.done, c.total);
    EXPECT_EQ(bar.fill_style, c.style) << c.done << "/" << c.total;
    EXPECT_EQ(bar.count, c.count) << c.done << "/" << c.total;
  }
}

// Slashes are escaped too, so the whole path becomes a single segment after /videos/. Escaping
// works on UTF-8 bytes, which turns é into %C3%A9. A byte that is not valid UTF-8 is first
// replaced by U+FFFD, whose three bytes are EF BF BD.
TEST(RootLayout, VideoPageUrlEscapesEverythingButUnreservedBytes) {
  const struct {
    const char* path;
    const char* url;
  } cases[] = {{"/a b/c.mp4", "/videos/%2Fa%20b%2Fc.mp4"},
               {"/w/é ü.mov", "/videos/%2Fw%2F%C3%A9%20%C3%BC.mov"},
               {"/x/a-b_c.d~e", "/videos/%2Fx%2Fa-b_c.d~e"},
               {"/x/\xff.mp4", "/videos/%2Fx%2F%EF%BF%BD.mp4"}};
  for (const auto& c : cases) EXPECT_EQ(video_page_url(c.path), c.url) << c.path;
}

// Makes a clip with just the fields these tests look at; the modification time is the one the home
// sections sort by.
Clip clip(std::string uuid, std::string video, std::uint64_t modified) {
  Clip c;
  c.uuid = std::move(uuid);
  c.video_uuid = std::move(video);
  c.modified_at_unix = modified;
  c.text = "text of " + c.uuid;
  return c;
}

std::vector<std::string> uuids(const std::vector<Clip>& clips) {
  std::vector<std::string> out;
  for (const auto& c : clips) out.push_back(c.uuid);
  return out;
}

// Clip c is dropped because its video cannot be found, even though it is the newest and a
// favourite. Clips b and d tie at 30 and keep their input order, then e follows with 20. The
// recent list ends at three, so a with 10 is left out, while f with 5 still appears among the
// starred ones.
TEST(HomePane, SectionsSortByLastUseStablyAndDropUnresolvableVideos) {
  const std::vector<Clip> ready = {clip("a", "v", 10), clip("b", "v", 30), clip("c", "gone", 99),
                                   clip("d", "v", 30), clip("e", "v", 20), clip("f", "v", 5)};
  Favorites fav;
  fav.clips = {"f", "c", "b"};
  // Plays the lookup from a video's uuid to its path; the answer nullopt means that the video is
  // gone.
  const auto resolve = [](std::string_view v) -> std::optional<std::filesystem::path> {
    if (v == "gone") return std::nullopt;
    return std::filesystem::path("/w") / std::string(v);
  };
  const HomeSections s = home_sections(ready, fav, resolve);
  EXPECT_EQ(uuids(s.recent), (std::vector<std::string>{"b", "d", "e"}));
  EXPECT_EQ(uuids(s.starred), (std::vector<std::string>{"b", "f"}));
  EXPECT_TRUE(home_sections({}, fav, resolve).recent.empty());
}

// Switches one mounted frame through all the rows with no video open. The view numbers are written
// as literals beside their class names, so renumbering a view or renaming its class breaks a row
// here.
TEST_F(RootLayoutTest, EachViewFillsItsSlotUnderItsClass) {
  mount();
  const struct {
    AppView v;
    const char* suffix;
    const char* shows;  // text somewhere in the side area; empty: nothing
  } cases[] = {{0, "home", "Welcome to Tessarvolde"},
               {1, "library", "Your library is empty."},
               {2, "transcript", ""},
               {3, "scenes", ""},
               {4, "clips", ""},
               {5, "metadata", ""},
               {6, "translation", ""},
               {7, "all-clips", "No clips yet."},
               {8, "imports", "No imports in progress."},
               {9, "today", "Today"},
               {10, "posts", "+ New post"},
               {11, "queue", "Upcoming"},
               {12, "analytics", "Analytics"},
               {13, "images", "No images yet."},
               {14, "audio", "No audio yet."},
               {15, "music-videos", "Music clips"},
               {16, "trailers", "Trailers"},
               {17, "product-teasers", "Teasers"},
               {18, "data-viz", "Data viz"}};
  for (const auto& c : cases) {
    cells().current_view.set(c.v);
    host_.settle();
    const std::string cls = std::string(".content.pane-") + c.suffix;
    ASSERT_NE(host_.find(cls), nullptr) << cls;
    const std::string side = text(cls + " .side-area");
    // An empty expectation is the strict case: the side area must hold no text at all, which is
    // how the video pages look before a video is open.
    if (*c.shows)
      EXPECT_NE(side.find(c.shows), std::string::npos) << int(c.v) << ": " << side;
    else
      EXPECT_EQ(side, "") << int(c.v);
    // The player column stands for the transcript and metadata pages even
    // before a video is open; the pane beside it needs the video.
    EXPECT_EQ(host_.find(".player-area") != nullptr, c.v == 2 || c.v == 5) << int(c.v);
  }
}

// The counterpart with a video open: the panes that were empty now have content. The player stands
// beside the transcript and metadata only, and the scenes page (3) stays blank even now.
TEST_F(RootLayoutTest, VideoPagesNeedAnOpenVideo) {
  mount();
  cells().open_video.set(OpenVideo{"/w/v.mp4", video_page_url("/w/v.mp4")});
  const struct {
    AppView v;
    const char* shows;
    bool player;
  } cases[] = {{2, "Transcript", true},
               {5, "Not generated yet", true},
               {4, "No clips yet.", false},
               {6, "Translation tools coming soon.", false},
               {3, "", false}};
  for (const auto& c : cases) {
    cells().current_view.set(c.v);
    host_.settle();
    const std::string side = text(".side-area");
    if (*c.shows)
      EXPECT_NE(side.find(c.shows), std::string::npos) << int(c.v) << ": " << side;
    else
      EXPECT_EQ(side, "") << int(c.v);
    EXPECT_EQ(host_.find(".content .player-area") != nullptr, c.player) << int(c.v);
  }
}

TEST_F(RootLayoutTest, SignedOutRestoringAndClipOpenReplaceTheFrame) {
  mount();
  EXPECT_NE(host_.find(".app .sidebar"), nullptr);
  EXPECT_NE(host_.find(".app .main-area .top-bar"), nullptr);

  // Restoring is not a cell, so setting it redraws nothing by itself. The frame asks its restore
  // source on a half-second tick, which is why the clock is advanced after each change.
  state_.restoring = true;
  state_.progress = {5, 12};
  host_.advance(kHalfSecondTickMs);
  EXPECT_EQ(host_.find(".app"), nullptr);
  EXPECT_EQ(*host_.get(".restore-bar-fill")->attr("style"), "width: 41.7%");
  EXPECT_EQ(text(".restore-count"), "42%");
  state_.restoring = false;
  host_.advance(kHalfSecondTickMs);

  Clip c = clip("c1", "v", 1);
  // An open clip replaces the top bar and the pane with the editor but leaves the sidebar
  // standing.
  cells().open_clip.set(OpenClip{"/w/v.mp4", c});
  host_.settle();
  EXPECT_EQ(host_.find(".top-bar"), nullptr);
  EXPECT_NE(host_.find(".main-area .editor-root"), nullptr);
  EXPECT_NE(host_.find(".app .sidebar"), nullptr);

  // The clip is still open at this point, so this also shows that the login screen takes
  // precedence over the editor.
  cells().session.set(std::nullopt);
  host_.settle();
  EXPECT_EQ(host_.find(".app"), nullptr);
  EXPECT_NE(host_.find(".login-screen"), nullptr);
}

// Today is the view a new root starts on, so the throwing pane is drawn by the first render. The
// exception must stop at its slot and be logged under the pane's name, with the sidebar still
// drawn.
TEST_F(RootLayoutTest, AFailingPaneLeavesItsSlotEmptyAndTheFrameStands) {
  state_.panes.today = [](const RootCells&) -> rx::El { throw std::runtime_error("boom"); };
  mount();
  EXPECT_NE(host_.find(".app .sidebar"), nullptr);
  EXPECT_EQ(text(".content.pane-today .side-area"), "");
  EXPECT_TRUE(diag_.contains("pane today failed: boom"));
}

// Opens four dialogs together and reads their titles as they stand in the page, where a later one
// lies over an earlier one. The error text contains a tag, which must be shown as characters and
// create no element.
TEST_F(RootLayoutTest, DialogsStackInTheirOrderAndTheImportErrorClosesEitherWay) {
  mount();
  cells().import_dialog_open.set(true);
  cells().import_error.set("Link <b>dead</b>");
  cells().preferences_open.set(true);
  cells().workspace_dialog_request.set({WorkspaceDialogRequest::Kind::Create, "", ""});
  host_.settle();
  std::vector<std::string> titles;
  for (auto* n : host_.find_all(".app .confirm-backdrop .confirm-title"))
    titles.push_back(rx::headless::text_content(n));
  EXPECT_EQ(titles, (std::vector<std::string>{"Import media", "Import failed", "Preferences", "New workspace"}));
  // The message is text, never markup.
  EXPECT_EQ(host_.find(".confirm-card b"), nullptr);

  for (const char* button : {"OK", "Close"}) {
    cells().import_error.set("gone");
    host_.settle();
    // The card is found through its title because other dialogs are open at the same time and may
    // have a button with the same label.
    rx::headless::DomNode* card = host_.find_text("Import failed")->parent;
    rx::headless::DomNode* b = nullptr;
    // A button sits in the row of actions, and that row sits in the card, so the button's
    // grandparent tells which dialog it belongs to.
    for (auto* n : host_.find_all(".confirm-actions button"))
      if (rx::headless::text_content(n) == button && n->parent->parent == card) b = n;
    ASSERT_NE(b, nullptr) << button;
    host_.click(b);
    EXPECT_FALSE(cells().import_error.peek().has_value()) << button;
  }
}

// A question is on screen as long as its cell holds a request. Clicking the answer must do two
// things: hand the result to the waiting side and empty the cell, so that no backdrop is left at
// the end.
TEST_F(RootLayoutTest, BackgroundQuestionsShowWhileTheirCellHoldsOneAndTheAnswerReachesTheJob) {
  mount();
  EXPECT_EQ(host_.find(".confirm-backdrop"), nullptr);
  auto [reply, live] = make_live_duration_reply();
  cells().live_duration_request.set(LiveDurationPrompt{"Launch", reply});
  // The prompt holds its own copy of the reply. Giving up the test's handle leaves that copy to
  // carry the answer.
  reply.reset();
  LanguageQuestion language = make_language_question("Talk");
  // The request is moved into the cell; from here on only the answer half of the question is used
  // by the test.
  cells().language_request.set(std::make_shared<LanguageRequest>(std::move(language.request)));
  host_.settle();
  std::vector<std::string> titles;
  for (auto* n : host_.find_all(".app .confirm-backdrop .confirm-title"))
    titles.push_back(rx::headless::text_content(n));
  EXPECT_EQ(titles, (std::vector<std::string>{"Live broadcast", "Which language?"}));

  host_.click(host_.get_text("Download"));
  EXPECT_TRUE(live->done);
  // No length was entered, so the answer is given but carries no minutes.
  EXPECT_EQ(live->minutes, std::nullopt);
  host_.click(host_.get_text("Transcribe"));
  // The expected value is a nested optional: the outer one says that an answer has arrived, the
  // inner one holds the language, which is "en" when the dialog is confirmed untouched.
  EXPECT_EQ(language.answer.peek(), std::optional<std::optional<std::string>>("en"));
  EXPECT_EQ(host_.find(".confirm-backdrop"), nullptr);
}

// The same message is posted to a normal and to an automated program. Only the second may open the
// dialog, since otherwise a message from the page would be enough to open it for an ordinary user.
TEST_F(RootLayoutTest, OnlyAnAutomatedProgramOpensADialogFromAPageMessage) {
  const struct {
    const char* kind;
    // A pointer to the member lets one loop check a different cell for each dialog.
    Cell<bool> RootCells::*open;
    const char* shows;
  } dialogs[] = {{kAutomationOpenImport, &RootCells::import_dialog_open, "Import media"},
                 {kAutomationOpenRepostSettings, &RootCells::repost_settings_open, "Repost settings"}};
  for (const auto& d : dialogs) {
    for (bool automation : {false, true}) {
      SCOPED_TRACE(std::string(d.kind) + (automation ? " automated" : " normal"));
      // Set before the mount because the harness passes the flag on while it renders.
      state_.automation = automation;
      mount();
      host_.post_message({{"kind", d.kind}});
      host_.settle();
      EXPECT_EQ((cells().*d.open).peek(), automation);
      EXPECT_EQ(host_.find_text(d.shows) != nullptr, automation);
      // Unmounted after each round so the next one starts with fresh cells and its dialog closed.
      host_.runtime().unmount_all();
    }
  }
}

// Follows a real file from the file dialog to the open video. The import needs a current
// workspace, because the copy is stored in that workspace's folder for original videos.
TEST_F(RootLayoutTest, APickedVideoBecomesTheOpenVideoAndTheDialogCloses) {
  ASSERT_TRUE(set_current_workspace("aaaaaaaa-1111-4111-8111-111111111111").ok());
  testsupport::TempDir src;
  const fs::path video = src.path() / "talk.mp4";
  testsupport::make_test_video(video, {160, 120, 1.0, 10, false});
  desktop::RecordingPlatform platform;
  // Answers are used in order: the empty one means cancelled and must leave the dialog open, the
  // second one picks the file.
  platform.dialog_answers = {{}, {video}};
  desktop::set_platform(&platform);
  mount();
  cells().import_dialog_open.set(true);
  host_.settle();
  host_.click(host_.get_text("Choose file…"));  // cancelled: the dialog stays
  host_.settle();
  EXPECT_TRUE(cells().import_dialog_open.peek());
  host_.click(host_.get_text("Choose file…"));
  host_.settle();
  // The platform is a local object, so the global pointer to it is cleared before the function can
  // end. This stands ahead of the fatal assertions below, which would return early.
  desktop::set_platform(nullptr);

  EXPECT_FALSE(cells().import_dialog_open.peek());
  EXPECT_EQ(host_.find_text("Import media"), nullptr);
  ASSERT_TRUE(cells().open_video.peek());
  const fs::path opened = cells().open_video.peek()->path;
  // The copy lies in a folder of its own inside the originals folder, hence two steps up from the
  // file.
  EXPECT_EQ(opened.parent_path().parent_path(), *original_videos_dir());
  EXPECT_EQ(cells().open_video.peek()->url, video_page_url(opened));
  // A fresh import has every analysis stage pending.
  EXPECT_EQ(cells().current_view.peek(), view::kImports);
}

// The backdrop closes the dialog on a click, and clicks bubble. The card therefore has to stop a
// click made inside it, or using the dialog would close it.
TEST_F(RootLayoutTest, AClickInsideACardStaysThereAndOneOnTheBackdropCloses) {
  mount();
  cells().preferences_open.set(true);
  host_.settle();
  host_.click(host_.get(".confirm-card .confirm-title"));
  host_.click(host_.get(".confirm-card"));
  EXPECT_TRUE(cells().preferences_open.peek());
  host_.click(host_.get(".confirm-backdrop"));
  EXPECT_FALSE(cells().preferences_open.peek());
  EXPECT_EQ(host_.find(".confirm-backdrop"), nullptr);

  // A button inside the card runs its own handler first, then stops at the card.
  cells().import_error.set("x");
  host_.settle();
  // The OK button is inside the card, so its handler must have run before the click is stopped
  // there.
  host_.click(host_.get_text("OK"));
  EXPECT_FALSE(cells().import_error.peek());
}

// Covers the two ways out of the clip editor. Going back to the library releases playback, closes
// the clip and the video and shows the video list; opening the video from the editor closes the
// clip and shows the transcript.
TEST_F(RootLayoutTest, ReturnToLibraryAndOpenFromEditor) {
  mount();
  cells().open_clip.set(OpenClip{"/w/v.mp4", clip("c", "v", 1)});
  cells().open_video.set(OpenVideo{"/w/v.mp4", "/videos/x"});
  cells().playback_owner.set(2);
  const auto epoch = cells().PLAYBACK_EPOCH.peek();
  return_to_library(cells());
  EXPECT_EQ(cells().playback_owner.peek(), 0);
  // Releasing playback moves the epoch by exactly one, along with setting the owner to 0.
  EXPECT_EQ(cells().PLAYBACK_EPOCH.peek(), epoch + 1);
  EXPECT_FALSE(cells().open_clip.peek());
  EXPECT_FALSE(cells().open_video.peek());
  EXPECT_EQ(cells().current_view.peek(), view::kVideos);

  cells().open_clip.set(OpenClip{"/w/v.mp4", clip("c", "v", 1)});
  open_video_from_editor(cells(), "/w/my clips/é.mp4");
  EXPECT_FALSE(cells().open_clip.peek());
  EXPECT_EQ(cells().open_video.peek()->url, "/videos/%2Fw%2Fmy%20clips%2F%C3%A9.mp4");
  EXPECT_EQ(cells().current_view.peek(), view::kTranscript);
  // The separate path cell follows the open video through the root's hooks, not through the call
  // itself, so it is right only after the loop has settled.
  host_.settle();
  EXPECT_EQ(cells().open_video_path.peek(), std::filesystem::path("/w/my clips/é.mp4"));
  return_to_library(cells());
  host_.settle();
  EXPECT_FALSE(cells().open_video_path.peek());
}

TEST_F(RootLayoutTest, SelectionsClearOnViewChangeAndSwitchingShowsFor650ms) {
  // A switch before this root mounted (under an earlier root) is not one to show.
  bump_workspace_epoch();
  mount();
  cells().clip_selection.set({"x"});
  cells().clip_selection_anchor.set("x");
  cells().video_selection.set({"v"});
  // Changing the view clears the selections and the anchor as well, unlike Escape, which keeps the
  // anchor.
  cells().current_view.set(view::kVideos);
  host_.settle();
  EXPECT_TRUE(cells().clip_selection.peek().empty());
  EXPECT_FALSE(cells().clip_selection_anchor.peek());
  EXPECT_TRUE(cells().video_selection.peek().empty());

  EXPECT_EQ(host_.find(".ws-switch-spinner"), nullptr);
  // The second switch comes at 300 ms and does not extend the overlay. At 300 + 349 = 649 ms the
  // spinner is still there and at 650 ms it is gone, whereas a restarted timer would have kept it
  // until 950.
  bump_workspace_epoch();
  host_.settle();
  EXPECT_NE(host_.find(".app .restore-overlay .ws-switch-spinner"), nullptr);
  host_.advance(300);
  bump_workspace_epoch();
  host_.settle();
  host_.advance(349);
  EXPECT_NE(host_.find(".ws-switch-spinner"), nullptr);
  host_.advance(1);
  EXPECT_EQ(host_.find(".ws-switch-spinner"), nullptr) << "the first switch's timer ends it";
}

// Signing in must not rebuild the cells: the address stays the same and the text typed before is
// still there. The saved width of 900 was already cut to 480 when the cells were made.
TEST_F(RootLayoutTest, ALaterSignInFillsTheSessionCellAndKeepsTheOthers) {
  state_.sources = fixed_sources(std::nullopt, 900);
  mount();
  RootCells* first = state_.cells;
  // A copy of the cell is a handle to the same value, so setting it here is seen through cells()
  // below.
  auto query = cells().videos_query;
  query.set("kept");
  EXPECT_NE(host_.find(".login-screen"), nullptr);
  cells().session.set(Session{"d", "r", std::nullopt, std::nullopt, std::nullopt});
  host_.settle();
  EXPECT_EQ(state_.cells, first);
  EXPECT_EQ(cells().videos_query.peek(), "kept");
  EXPECT_EQ(cells().sidebar_width.peek(), 480u);
  EXPECT_EQ(cells().current_view.peek(), view::kToday);
  EXPECT_NE(host_.find(".content.pane-today"), nullptr);
}

// Goes through the title of an open video in three states: no record on disk, a record with a
// blank title, and a title typed by the user. The session is saved first because the workspace
// folder is found through it.
TEST_F(RootLayoutTest, TitleBarStarsAndRenamesTheOpenVideo) {
  ASSERT_TRUE(save_session(Session{"d", "r", std::nullopt, std::nullopt, std::nullopt}).ok());
  const auto ws = workspace_dir();
  ASSERT_TRUE(ws.ok());
  const std::string uuid = "11111111-2222-4333-8444-555555555555";
  const auto video = *ws / "original-videos" / uuid / (uuid + ".mp4");
  std::filesystem::create_directories(video.parent_path());
  mount();
  cells().open_video.set(OpenVideo{video, video_page_url(video)});
  cells().current_view.set(view::kTranscript);
  host_.settle();
  // No record: the file's own name.
  EXPECT_EQ(text(".top-left .open-title-text"), uuid + ".mp4");
  EXPECT_EQ(open_video_title(video), uuid + ".mp4");

  // A rename without a record writes nothing and says nothing, but still moves the revision.
  save_video_title(video, "New", cells().library_revision);
  // The revision moves even when nothing was written, so whoever shows the title reads it again.
  EXPECT_EQ(cells().library_revision.peek(), 1u);
  EXPECT_FALSE(read_video_info(video));
  EXPECT_FALSE(diag_.contains("save_info err"));

  VideoInfo info;
  info.uuid = uuid;
  info.original_filename = "holiday.mp4";
  info.title = "   ";
  ASSERT_TRUE(write_video_info(video, info).ok());
  EXPECT_EQ(open_video_title(video), "holiday.mp4") << "a blank title shows the file name";
  // The title is stored as typed, with its outer spaces, and drawn as text, so the tag in it makes
  // no element.
  save_video_title(video, " Spaced <b>title</b> ", cells().library_revision);
  host_.settle();
  EXPECT_EQ(read_video_info(video)->title, " Spaced <b>title</b> ");
  EXPECT_EQ(text(".top-left .open-title-text"), " Spaced <b>title</b> ");
  EXPECT_EQ(host_.find(".top-left b"), nullptr);

  // The favourite is kept under the video's uuid and not its path.
  const std::string key = video_favorite_key(video);
  EXPECT_EQ(key, uuid);
  toggle_video_favorite(cells().favorites, key);
  // Saving is put off by the saver, so it has to be flushed before the favourites are read back
  // from disk.
  favorites_saver().flush();
  EXPECT_TRUE(load_favorites().videos.contains(uuid));
  toggle_video_favorite(cells().favorites, key);
  favorites_saver().flush();
  EXPECT_FALSE(load_favorites().videos.contains(uuid));
  EXPECT_FALSE(cells().favorites.peek().videos.contains(uuid));
}

// Starts with an empty library and then builds a finished import by hand on disk, to show that the
// home pane lists again when the clips revision moves.
TEST_F(RootLayoutTest, HomeListsOffTheLoopAndFollowsNewClips) {
  ASSERT_TRUE(save_session(Session{"d", "r", std::nullopt, std::nullopt, std::nullopt}).ok());
  const auto ws = workspace_dir();
  ASSERT_TRUE(ws.ok());
  mount();
  cells().current_view.set(view::kHome);
  host_.settle();
  host_.runtime().flush();
  ASSERT_TRUE(host_.find_text("Welcome to Tessarvolde"));
  EXPECT_NE(text(".home-pane").find("Click Videos on the left"), std::string::npos)
      << "an empty library shows the hint once listed";

  // A finished import with one clip appears after the root hears of it.
  const std::string uuid = "11111111-2222-4333-8444-555555555555";
  const auto video = *ws / "original-videos" / uuid / (uuid + ".mp4");
  std::filesystem::create_directories(video.parent_path());
  testsupport::write_text(video, "x");
  VideoInfo info;
  info.uuid = uuid;
  info.original_filename = "a.mp4";
  // All the stages are marked done, so the import counts as finished and its clip may be listed.
  info.import_status.scenes = info.import_status.faces = info.import_status.transcribing =
      info.import_status.clips = info.import_status.clip_titles = StepStatus::done();
  ASSERT_TRUE(write_video_info(video, info).ok());
  // The clip names its video by uuid, which is what lets the pane find the file's path again when
  // the card is clicked.
  Clip c = clip("c1", uuid, 1);
  c.title = "  <i>First</i>  ";
  const auto folder = *ws / "clips" / uuid / "c1";
  std::filesystem::create_directories(folder);
  testsupport::write_text(folder / "clip.json", serialize_clip(c));
  // The files were written behind the program's back; moving the revision is what tells the pane
  // to read the folder again.
  cells().clips_revision.set(1);
  host_.settle();
  ASSERT_NE(host_.find(".home-section .home-clip-card"), nullptr) << host_.html();
  EXPECT_EQ(host_.find(".home-pane p.muted"), nullptr);
  EXPECT_EQ(host_.find(".home-clip-card i"), nullptr) << "titles are text";

  host_.click(host_.get(".home-clip-card"));
  ASSERT_TRUE(cells().open_clip.peek());
  // The open clip is a pair: the path of its video and the clip record itself.
  EXPECT_EQ(cells().open_clip.peek()->first, video);
  EXPECT_EQ(cells().open_clip.peek()->second.uuid, "c1");
}

// A video stays open throughout, so the bar is empty because of the view and not for want of a
// title.
TEST_F(RootLayoutTest, TheTitleBarIsEmptyOffTheVideoPages) {
  mount();
  cells().open_video.set(OpenVideo{"/w/v.mp4", "/videos/x"});
  for (AppView v : {view::kHome, view::kVideos, view::kClips, view::kToday}) {
    cells().current_view.set(v);
    host_.settle();
    EXPECT_EQ(text(".top-bar"), "") << int(v);
  }
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

// "Settings..." and the update checks' finds reach the cells as posts to the
// loop, from any thread, at the next turn: no clock has to move.
TEST_F(RootLayoutTest, ShellRequestsArriveAsPostsFromAnyThread) {
  // A request is kept until someone listens, so one made before the mount must open the
  // preferences as soon as the root is up.
  request_preferences();  // before any root listens: it waits for one
  mount();
  EXPECT_TRUE(cells().preferences_open.peek()) << "a request made before the root's first render";
  EXPECT_EQ(cells().available_update.peek(), std::nullopt);

  cells().preferences_open.set(false);
  host_.settle();
  const Manifest found{"9.9.9", "https://example.com/d"};
  // The thread is joined before the loop settles, so both posts are already queued and the outcome
  // does not depend on timing.
  std::thread([&] {
    request_preferences();
    set_available_update(found);
  }).join();
  host_.settle();
  EXPECT_TRUE(cells().preferences_open.peek());
  EXPECT_EQ(cells().available_update.peek(), found);

  // Once the root is gone a request waits for the next listener.
  host_.runtime().unmount_all();
  // Made with no listener in place. The update found above is still stored as well, so the next
  // listener is told of both, once each.
  request_preferences();
  host_.settle();
  int opened = 0;
  int updates = 0;
  auto stop = listen_shell_requests({[&] { ++opened; }, [&] { ++updates; }});
  host_.settle();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(updates, 1) << "an update found before the listener came";
  // After this call the listener hears nothing more, so the next request leaves the count at 1.
  stop();
  request_preferences();
  host_.settle();
  EXPECT_EQ(opened, 1);
  // Takes up the request that is still waiting. Left alone it would reach the next root mounted in
  // this process and open its preferences.
  auto again = listen_shell_requests({});
  host_.settle();
  again();
}

}  // namespace
}  // namespace tv
