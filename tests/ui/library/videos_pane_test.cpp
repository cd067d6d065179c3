// The Videos pane over a fixture workspace: what it lists, how it filters,
// sorts and groups, its cards' clicks and selection, and its actions on
// favourites, collections and deletion.
#include "ui/library/videos_pane.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "app/backend/online.h"
#include "library_fixture.h"
#include "media/jobs.h"
#include "ui/library/library_listing.h"
#include "ui/library/video_actions.h"
#include "ui/library/video_card_grid.h"

namespace tv {
namespace {

using testing::FixtureVideo;
using testing::uuid_n;
using rx::headless::text_content;

// The helpers query the page again on each call, and their indexes follow the rendered order.
// Tests that index cards by number therefore fix the sort first. Neither `card` nor `titles`
// settles the host, so a cell set directly needs `host_.settle()` before they are read.
class VideosPaneTest : public testing::LibraryFixture {
 protected:
  std::vector<std::string> titles() { return texts(".scene-grid .scene-title"); }
  rx::headless::DomNode* card(std::size_t i) { return host_.find_all(".scene-card")[i]; }
  // Rebuilds the path of the fixture's nth video as original-videos/uuid/uuid.mp4 under the
  // workspace. The selection and its anchor hold such path strings, while collections hold bare
  // uuids, so the two kinds of expectation are not interchangeable.
  std::string path_of(int n) {
    return (ws_ / "original-videos" / uuid_n(n) / (uuid_n(n) + ".mp4")).string();
  }
};

TEST_F(VideosPaneTest, EmptyWhileTheOnlyVideoImportsThenListedWhenDone) {
  FixtureVideo v{uuid_n(1), "Talk"};
  v.finished = false;
  const fs::path video = add_video(v);
  mount(videos_pane);
  EXPECT_EQ(text(".library-empty-title"), "Your library is empty.");
  EXPECT_EQ(text(".library-empty-sub"), "Import a video to get started.");
  EXPECT_EQ(host_.find(".library-toolbar"), nullptr);
  host_.click(host_.get_text("Import a video"));
  EXPECT_TRUE(cells().import_dialog_open.peek());

  // Scenes and faces end as done and the three speech steps as skipped. The video is expected to
  // be listed after this, so a skipped step has to count as finished just as a done one does.
  ASSERT_TRUE(update_video_info(video, [](VideoInfo& i) {
                i.import_status.scenes = i.import_status.faces = StepStatus::done();
                i.import_status.transcribing = i.import_status.clips = i.import_status.clip_titles =
                    StepStatus::skipped("no speech");
                return true;
              }).ok());
  // The import status was written straight to disk, so the test raises the revision itself to make
  // the mounted pane read the library again.
  cells().library_revision.set(1);
  host_.settle();
  EXPECT_EQ(titles(), std::vector<std::string>{"Talk"});
  EXPECT_EQ(text(".chrome-footer"), "1 Video");
}

TEST_F(VideosPaneTest, SearchScopesFavouritesAndFooters) {
  FixtureVideo a{uuid_n(1), "Alpine hike"};
  FixtureVideo b{uuid_n(2), "Cooking show"};
  // "alpine" stands in this transcript but not in the title, which is what makes the two search
  // scopes give different results below.
  b.transcript = "we climbed the alpine ridge at dawn";
  FixtureVideo c{uuid_n(3), "Quiet <b>bold</b> & <script>x()</script>"};
  add_video(a), add_video(b), add_video(c);
  mount(videos_pane);
  cells().videos_sort.set(VideoSort::NameAsc);
  const struct {
    const char* query;
    const char* scope;
    std::vector<std::string> shown;
    const char* footer;
  } cases[] = {
      {"alpine", "title-transcript", {"Alpine hike", "Cooking show"}, "2 Videos"},
      {"alpine", "title", {"Alpine hike"}, "1 Video"},
      // Every term within one text: "hike" only in a title, "ridge" only in a transcript.
      {"hike ridge", "title-transcript", {}, "0 Videos"},
      {"<b>", "title", {"Quiet <b>bold</b> & <script>x()</script>"}, "1 Video"},
      {"", "title", {"Alpine hike", "Cooking show", "Quiet <b>bold</b> & <script>x()</script>"}, "3 Videos"},
  };
  // All cases share one mount, so each sets both the query and the scope and inherits nothing. The
  // last one has an empty query, which leaves all three videos showing for the checks after the
  // loop.
  for (const auto& k : cases) {
    cells().videos_query.set(k.query);
    cells().videos_search_scope.set(k.scope);
    host_.settle();
    EXPECT_EQ(titles(), k.shown) << k.query << " / " << k.scope;
    EXPECT_EQ(text(".chrome-footer"), k.footer) << k.query;
    // The toolbar has to stay even at 0 matches, or the user could not clear the search. Only a
    // library with no listed video hides it, as the first test checks.
    EXPECT_NE(host_.find(".library-toolbar"), nullptr);
  }
  // Markup in a title is text: no element comes of it.
  EXPECT_EQ(host_.find(".scene-title b"), nullptr);
  EXPECT_EQ(host_.find(".scene-title script"), nullptr);

  // Favourites only with no favourite shows nothing; the star button says so.
  host_.click(host_.get("[title=\"Favorites only\"]"));
  // All three videos matched just before the click, so the empty grid comes from the favourites
  // filter alone.
  EXPECT_TRUE(titles().empty());
  EXPECT_EQ(text(".tb-star"), "\u2605");
  EXPECT_EQ(*host_.get("[title=\"Favorites only\"]")->attr("class"), "tb-btn active");
  // With no match the collection view renders no section at all.
  cells().videos_grouping.set(LibraryGrouping::ByCollection);
  host_.settle();
  EXPECT_EQ(host_.find(".scene-grid"), nullptr);
  EXPECT_EQ(text(".chrome-footer"), "0 Videos");
}

TEST_F(VideosPaneTest, SortOrders) {
  // The titles mix cases on purpose: by byte value "Banana" would come before "apple", so the name
  // orders below hold only if case is ignored. The 300 and 100 are the import times, and the last
  // number is the duration in seconds.
  FixtureVideo a{uuid_n(1), "apple", true, 300, 30.0};
  FixtureVideo b{uuid_n(2), "Banana", true, 100};  // no duration
  b.local_file = false;                             // and no file to date
  FixtureVideo c{uuid_n(3), "cherry", true, 300, 90.0};
  const fs::path file_a = add_video(a);
  add_video(b);
  const fs::path file_c = add_video(c);
  // The video date is the file's: cherry's is the newer one.
  const auto now = fs::file_time_type::clock::now();
  // File times are set explicitly, two days and one day back, because files created moments apart
  // could not be relied on to differ in the right order.
  fs::last_write_time(file_a, now - std::chrono::hours(48));
  fs::last_write_time(file_c, now - std::chrono::hours(24));
  mount(videos_pane);
  const struct {
    const char* label;
    std::vector<std::string> order;
  } cases[] = {
      // Equal import times keep the listing's (title) order both ways.
      {"Import date (Newest)", {"apple", "cherry", "Banana"}},
      {"Import date (Oldest)", {"Banana", "apple", "cherry"}},
      // A cloud-only video has no file date: last when newest first.
      {"Video date (Newest)", {"cherry", "apple", "Banana"}},
      {"Video date (Oldest)", {"Banana", "apple", "cherry"}},
      {"Name (A\u2013Z)", {"apple", "Banana", "cherry"}},
      {"Name (Z\u2013A)", {"cherry", "Banana", "apple"}},
      {"Duration", {"cherry", "apple", "Banana"}},
  };
  for (const auto& k : cases) {
    // The number is the zero-based position of the dropdown in the toolbar: 1 is the collection
    // filter, 2 the sort and 3 the grouping. Adding or moving a toolbar dropdown shifts these in
    // every test that uses `choose`.
    choose(".library-toolbar", 2, k.label);
    EXPECT_EQ(titles(), k.order) << k.label;
  }
}

TEST_F(VideosPaneTest, CollectionViewSectionsAndTheNewCollectionChoiceKeepsTheFilter) {
  for (int n = 1; n <= 3; ++n) add_video({uuid_n(n), "v" + std::to_string(n)});
  mount(videos_pane);
  // The three collections cover the cases of the section view: v2 belongs to two of them, v3 to
  // none, and the last has no members.
  Collection trips{"c-trips", "Trips", {uuid_n(1), uuid_n(2)}};
  Collection best{"c-best", "Best", {uuid_n(2)}};
  Collection none{"c-none", "Empty one", {}};
  cells().video_collections.set({trips, best, none});
  cells().videos_sort.set(VideoSort::NameAsc);
  choose(".library-toolbar", 3, "View: By collection");
  // Sections follow the order of the collection list, not the alphabet, with Uncategorized at the
  // end. A collection with nothing to show gets no header, so "Empty one" is absent.
  EXPECT_EQ(texts(".scene-section-header"), (std::vector<std::string>{"Trips", "Best", "Uncategorized"}));
  // Three videos give four cards, because v2 is drawn once under Trips and once under Best.
  EXPECT_EQ(titles(), (std::vector<std::string>{"v1", "v2", "v2", "v3"}));

  choose(".library-toolbar", 1, "Trips");
  EXPECT_EQ(cells().videos_collection_filter.peek(), "c-trips");
  // The filter picks videos, not sections: v1 and v2 remain, and v2 still brings up its other
  // collection, Best. Uncategorized goes because v3 is filtered out.
  EXPECT_EQ(texts(".scene-section-header"), (std::vector<std::string>{"Trips", "Best"}));
  choose(".library-toolbar", 1, "+ New collection\u2026");
  // The entry sits among the filter's choices but is an action, so choosing it must not replace
  // the current filter value.
  EXPECT_EQ(cells().videos_collection_filter.peek(), "c-trips");
  // The cell is an optional set of members. A present but empty set means the dialog is open with
  // nothing to add, while an absent one means no dialog, so both levels are checked.
  ASSERT_TRUE(cells().videos_pending_collection.peek());
  EXPECT_TRUE(cells().videos_pending_collection.peek()->empty());
  EXPECT_EQ(text(".confirm-title"), "New collection");
  host_.click(host_.get_text("Cancel"));
  host_.settle();
  EXPECT_FALSE(cells().videos_pending_collection.peek());
  EXPECT_EQ(cells().video_collections.peek().size(), 3u);
  choose(".library-toolbar", 1, "All collections");
  EXPECT_FALSE(cells().videos_collection_filter.peek());

  // Created from the filter it has no members: the pane then shows nothing.
  choose(".library-toolbar", 1, "+ New collection\u2026");
  host_.input(host_.get(".confirm-input"), "Later");
  host_.click(host_.get_text("Create"));
  host_.settle();
  const auto& cols = cells().video_collections.peek();
  ASSERT_EQ(cols.size(), 4u);
  EXPECT_EQ(cols[3].name, "Later");
  EXPECT_TRUE(cols[3].members.empty());
  // Creating a collection makes it the active filter. Here that filter matches no video, which
  // explains the empty grid and the footer's zero.
  EXPECT_EQ(cells().videos_collection_filter.peek(), cols[3].uuid);
  EXPECT_TRUE(titles().empty());
  EXPECT_EQ(text(".chrome-footer"), "0 Videos");
}

TEST_F(VideosPaneTest, CardFacesAndZoom) {
  // 1080 by 1920 tests a portrait ratio, and 65 seconds tests the carry into minutes.
  FixtureVideo tall{uuid_n(1), "tall", true, 100, 65.0, {1080, 1920}};
  // A width of 0 must not reach the style as "0 / 720"; the card falls back to 16 / 9, like one
  // with no size at all.
  FixtureVideo zero{uuid_n(2), "zero", true, 100, 10.0, {0, 720}};
  FixtureVideo bare{uuid_n(3), "bare"};
  add_video(tall), add_video(zero), add_video(bare);
  mount(videos_pane);
  cells().videos_sort.set(VideoSort::NameAsc);
  host_.settle();
  // In name order the cards are bare, tall, zero, which is not the order they were added in. The
  // indexed checks below follow the name order.
  auto wraps = host_.find_all(".thumb-wrap");
  ASSERT_EQ(wraps.size(), 3u);
  EXPECT_EQ(*wraps[0]->attr("style"), "aspect-ratio: 16 / 9;");  // bare
  EXPECT_EQ(*wraps[1]->attr("style"), "aspect-ratio: 1080 / 1920;");
  EXPECT_EQ(*wraps[2]->attr("style"), "aspect-ratio: 16 / 9;");
  // A missing duration gives a dash rather than 0:00. 65 seconds becomes 1:05, and 10 seconds is
  // padded to 0:10.
  EXPECT_EQ(texts(".scene-range"), (std::vector<std::string>{"\u2014", "1:05", "0:10"}));
  EXPECT_EQ(texts(".thumb-empty"), (std::vector<std::string>(3, "No cover")));
  // The imported file's name is each card's tooltip (titles alone may repeat).
  auto cards = host_.find_all(".scene-card");
  EXPECT_EQ(*cards[0]->attr("title"), uuid_n(3) + ".mp4");
  EXPECT_EQ(*cards[1]->attr("title"), uuid_n(1) + ".mp4");
  EXPECT_TRUE(host_.find_all(".card-progress").empty());  // nothing reported running
  EXPECT_EQ(*host_.get(".scene-grid")->attr("style"), "--grid-card-min-w: 220px;");
  auto* zoom = host_.get(".library-toolbar input[type=\"range\"]");
  EXPECT_EQ(zoom->value, "220");
  host_.input(zoom, "300");
  host_.settle();
  EXPECT_EQ(*host_.get(".scene-grid")->attr("style"), "--grid-card-min-w: 300px;");
  // None of these may change the zoom, which stays at the 300 set above. "inf" matters most:
  // common number parsers accept it, so a check that the text parses is not enough.
  for (const char* junk : {"abc", "inf", ""}) {
    host_.input(host_.get(".library-toolbar input[type=\"range\"]"), junk);
    host_.settle();
    EXPECT_EQ(cells().videos_zoom.peek(), 300.0) << junk;
  }
  // Exact halves go to the even neighbour: 220.5 gives 220 and 221.5 gives 222. Rounding halves up
  // would turn the first into 221, and cutting the fraction off would turn 219.6 into 219.
  const std::pair<double, const char*> halves[] = {{220.5, "220"}, {221.5, "222"}, {219.6, "220"}};
  for (const auto& [z, t] : halves) EXPECT_EQ(zoom_text(z), t);
}

TEST_F(VideosPaneTest, PlainClicksOpenOrToggleAndTheCheckboxNeverOpens) {
  for (int n = 1; n <= 3; ++n) add_video({uuid_n(n), "v" + std::to_string(n)});
  mount(videos_pane);
  cells().videos_sort.set(VideoSort::NameAsc);
  host_.settle();
  host_.click(card(0));
  ASSERT_TRUE(cells().open_video.peek());
  EXPECT_EQ(cells().open_video.peek()->path, path_of(1));
  EXPECT_EQ(cells().current_view.peek(), view::kTranscript);

  // The first click opened a video. Clearing that by hand is what lets the next checks prove that
  // the checkbox and the toggling click open nothing.
  cells().open_video.set(std::nullopt);
  cells().current_view.set(view::kVideos);
  host_.settle();
  host_.click(host_.find_all(".card-checkbox")[1]);
  EXPECT_FALSE(cells().open_video.peek());
  EXPECT_EQ(cells().video_selection.peek(), (std::set<std::string>{path_of(2)}));
  host_.click(card(2));  // with a selection a click toggles
  EXPECT_FALSE(cells().open_video.peek());
  EXPECT_EQ(cells().video_selection.peek(), (std::set<std::string>{path_of(2), path_of(3)}));
  EXPECT_EQ(text(".bulk-bar .scenes-count"), "2 videos selected");
  // The selected card's checkbox removes it and still anchors there.
  host_.click(host_.find_all(".card-checkbox")[1]);
  EXPECT_EQ(cells().video_selection.peek(), (std::set<std::string>{path_of(3)}));
  // Taking v2 out of the selection still moves the anchor to it, so the anchor can name a card
  // that is not selected.
  EXPECT_EQ(cells().video_selection_anchor.peek(), path_of(2));
  EXPECT_EQ(*card(2)->attr("class"), "scene-card selected");
  host_.click(host_.get_text("Cancel"));
  EXPECT_TRUE(cells().video_selection.peek().empty());
  // Cancel empties the selection but leaves the anchor, so a later Shift-click can still start its
  // range from v2.
  EXPECT_EQ(cells().video_selection_anchor.peek(), path_of(2));
}

TEST_F(VideosPaneTest, ShiftRangesBothWaysAndFromAnAnchorOutOfView) {
  for (int n = 1; n <= 5; ++n) add_video({uuid_n(n), "v" + std::to_string(n)});
  mount(videos_pane);
  cells().videos_sort.set(VideoSort::NameAsc);
  host_.settle();
  click_shift(card(3));  // no anchor: just this one
  EXPECT_EQ(cells().video_selection.peek(), (std::set<std::string>{path_of(4)}));
  EXPECT_EQ(cells().video_selection_anchor.peek(), path_of(4));
  click_shift(card(1));  // back to an earlier card: the inclusive range
  EXPECT_EQ(cells().video_selection.peek(), (std::set<std::string>{path_of(2), path_of(3), path_of(4)}));
  // The range from v4 to v5 is added to the v2 to v4 already chosen, giving four. If a Shift-click
  // replaced the selection, only two would be left.
  click_shift(card(4));  // forward again; the anchor stays
  EXPECT_EQ(cells().video_selection.peek().size(), 4u);
  EXPECT_EQ(cells().video_selection_anchor.peek(), path_of(4));

  cells().video_selection.set({});
  cells().video_selection_anchor.set(path_of(1));
  // Both terms have to match: every title contains "v", but only one contains "v3", so a single
  // card remains.
  cells().videos_query.set("v3 v");  // v1 filtered out
  cells().videos_search_scope.set("title");
  host_.settle();
  ASSERT_EQ(titles(), std::vector<std::string>{"v3"});
  click_shift(host_.find_all(".card-checkbox")[0]);
  // The anchor v1 is not among the shown cards, so no range is made. Neither v1 nor v2 may slip
  // in, as they would if the range were taken over the unfiltered list. The clicked card becomes
  // the new anchor.
  EXPECT_EQ(cells().video_selection.peek(), (std::set<std::string>{path_of(3)}));
  EXPECT_EQ(cells().video_selection_anchor.peek(), path_of(3));
}

TEST_F(VideosPaneTest, CloudOnlyVideoOfflineDoesNothing) {
  FixtureVideo cloud{uuid_n(1), "cloud"};
  cloud.local_file = false;
  add_video(cloud);
  // `ONLINE` is shared by the whole process. The destructor sets it back to true even when a check
  // leaves the test early, so later tests don't start offline.
  struct Restore {
    ~Restore() { ONLINE.store(true); }
  } restore;
  // Offline runs first, while no video has been opened yet. In the other order the video opened
  // online could be mistaken for the result of the offline click.
  for (bool online : {false, true}) {
    ONLINE.store(online);
    mount(videos_pane);
    auto* badge = host_.get(".cloud-badge");
    EXPECT_EQ(*badge->attr("class"), online ? "cloud-badge" : "cloud-badge offline");
    EXPECT_EQ(host_.find(".cloud-badge-label") != nullptr, !online);
    host_.click(card(0));
    EXPECT_EQ(cells().open_video.peek().has_value(), online);
    host_.runtime().unmount_all();
  }
}

TEST(VideoCardClick, OpensWithThePathPercentEncoded) {
  testsupport::TempHome home;
  LibraryVideo v;
  v.has_local_file = true;
  // Run through a throwaway root to get real cells.
  struct Probe {
    // All sources return empty values, so the cells start out with no session, favourites,
    // collections or drafts. The component draws nothing; it exists only because the cells have to
    // be made inside a mounted root.
    static rx::El Root(rx::Cx& cx) {
      RootCellSources s;
      s.session = [] { return std::optional<Session>{}; };
      s.saved_sidebar_width = [] { return std::optional<std::uint32_t>{}; };
      s.favorites = [] { return Favorites{}; };
      s.video_collections = s.image_collections = [] { return std::vector<Collection>{}; };
      s.x_drafts = [] { return std::vector<Draft>{}; };
      cells() = &use_root_cells(cx, s);
      return rx::El();
    }
    // `Root` is a plain function with no object to store into, so the cells leave it through this
    // static pointer. They belong to the mounted root, so the pointer is used only between the
    // mount and the unmount at the end.
    static RootCells*& cells() {
      static RootCells* c = nullptr;
      return c;
    }
  };
  rx::headless::HeadlessHost host;
  host.mount(rx::component(Probe::Root, "Probe"));
  const std::pair<const char*, const char*> cases[] = {
      {"/lib/my video's \"caf\xc3\xa9\"-_.~x.mp4", "/videos/%2Flib%2Fmy%20video%27s%20%22caf%C3%A9%22-_.~x.mp4"},
      // A byte that is not UTF-8 is replaced before encoding.
      {"/lib/a\xff<b>.mp4", "/videos/%2Flib%2Fa%EF%BF%BD%3Cb%3E.mp4"},
  };
  // The slashes are encoded too, so the whole path becomes one segment after /videos/. Encoding
  // goes byte by byte: é is the two bytes C3 A9 and gives %C3%A9. The lone FF byte first becomes
  // U+FFFD, hence %EF%BF%BD.
  for (const auto& [path, url] : cases) {
    v.path = path;
    video_card_click(*Probe::cells(), v, false, true, {});
    ASSERT_TRUE(Probe::cells()->open_video.peek());
    EXPECT_EQ(Probe::cells()->open_video.peek()->url, url);
  }
  host.runtime().unmount_all();
}

// The title depends on the number of videos alone. The message changes with the clips: none gives
// the import data wording, any gives the clip count and the warning. Clip and video plurals are
// chosen separately.
TEST(VideoDeleteTexts, FourCases) {
  const struct {
    std::size_t n;
    std::uint64_t clips;
    const char* title;
    const char* message;
  } cases[] = {
      {1, 0, "Delete video?", "This removes the video and all its import data."},
      {2, 0, "Delete 2 videos?", "This removes 2 videos and all their import data."},
      {1, 1, "Delete video?", "This will also delete the 1 clip created from this video. This can't be undone."},
      {2, 3, "Delete 2 videos?",
       "This will also delete the 3 clips created from these videos. This can't be undone."},
  };
  for (const auto& k : cases) {
    const VideoDeleteTexts t = video_delete_texts(k.n, k.clips);
    EXPECT_EQ(t.title, k.title);
    EXPECT_EQ(t.message, k.message);
  }
}

TEST_F(VideosPaneTest, DeletingTheOpenVideoStopsItsJobsFirstAndReturnsToTheGrid) {
  FixtureVideo a{uuid_n(1), "a"};
  a.clips = 2;
  FixtureVideo b{uuid_n(2), "b"};
  b.clips = 1;
  const fs::path va = add_video(a);
  const fs::path vb = add_video(b);
  add_video({uuid_n(3), "c"});
  // Only the first video has a running job, which the deletion must end before it touches that
  // video's clips.
  testing::RunningJob clip_generation(va, JobKind::ClipGeneration);
  // Record whether the job had ended when its clips went.
  std::vector<std::string> order;
  LibraryRemovals saved = library_removals();
  LibraryRemovals& removals = library_removals();
  // `real` is a copy of the original function taken before the table entry is replaced. Calling
  // through the table instead would make the hook call itself.
  removals.delete_clips = [&, real = saved.delete_clips](std::string_view uuid) {
    const bool ended = !JobRegistry::global().running(va, JobKind::ClipGeneration);
    // The second video has no job, so its call is left out and `order` ends with exactly one
    // entry.
    if (uuid == uuid_n(1)) order.push_back(ended ? "clips after stop" : "clips before stop");
    return real(uuid);
  };
  // Puts the shared removal table back for later tests. It is declared after `order`, so it is
  // destroyed first, and the hook that refers to `order` is gone from the table before `order` is.
  struct Restore {
    LibraryRemovals saved;
    ~Restore() { library_removals() = saved; }
  } restore{saved};

  mount(videos_pane);
  cells().videos_sort.set(VideoSort::NameAsc);
  // Puts the app in the state of watching the first video, so that deleting it also has to close
  // it and go back to the grid.
  cells().open_video.set(OpenVideo{va, video_page_url(va)});
  cells().current_view.set(view::kTranscript);
  host_.settle();
  host_.click(host_.find_all(".card-checkbox")[0]);
  host_.click(host_.find_all(".card-checkbox")[1]);
  host_.click(host_.get(".bulk-bar .danger"));
  host_.settle();
  ASSERT_TRUE(cells().videos_pending_delete.peek());
  // The two clips of the first video and the one of the second. The bulk button only fills this
  // pending request; the files go after the dialog is confirmed.
  EXPECT_EQ(cells().videos_pending_delete.peek()->clip_count, 3u);
  EXPECT_EQ(text(".confirm-title"), "Delete 2 videos?");
  EXPECT_EQ(text(".confirm-message"),
            "This will also delete the 3 clips created from these videos. This can't be undone.");
  host_.click(host_.get(".confirm-actions .danger"));
  host_.settle();
  EXPECT_EQ(order, std::vector<std::string>{"clips after stop"});
  EXPECT_FALSE(cells().open_video.peek());
  EXPECT_EQ(cells().current_view.peek(), view::kVideos);
  EXPECT_TRUE(cells().video_selection.peek().empty());
  EXPECT_FALSE(cells().videos_pending_delete.peek());
  EXPECT_FALSE(fs::exists(va.parent_path()));
  EXPECT_FALSE(fs::exists(vb.parent_path()));
  EXPECT_FALSE(fs::exists(ws_ / "clips" / uuid_n(1)));
  EXPECT_EQ(titles(), std::vector<std::string>{"c"});
  // The anchor still names a deleted video: a Shift-click acts as without one.
  EXPECT_EQ(cells().video_selection_anchor.peek(), path_of(2));
  click_shift(card(0));
  EXPECT_EQ(cells().video_selection.peek(), (std::set<std::string>{path_of(3)}));
  EXPECT_EQ(cells().video_selection_anchor.peek(), path_of(3));
}

TEST_F(VideosPaneTest, SelectedPathsOutsideTheLibraryAreNeverRemoved) {
  FixtureVideo kept{uuid_n(1), "kept"};
  kept.clips = 2;
  add_video(kept);
  // Named like the kept video: its clips must stay.
  const fs::path outside = ws_ / "elsewhere" / (uuid_n(1) + ".mp4");
  testsupport::write_text(outside, "x");
  // As text this path begins with the library's folder, but the ".." leads out of it. Comparing
  // prefixes without resolving the path would accept it.
  const fs::path dotted = ws_ / "original-videos" / ".." / "elsewhere" / (uuid_n(1) + ".mp4");
  mount(videos_pane);
  cells().video_selection.set({outside.string(), dotted.string(), "relative.mp4"});
  // Clips are stored by video uuid, and both absolute paths carry the kept video's uuid as file
  // name. The count must still be 0, since neither path is a library video.
  request_video_delete(cells());
  EXPECT_EQ(cells().videos_pending_delete.peek()->clip_count, 0u);
  delete_pending_videos(cells());
  host_.settle();
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_EQ(list_clips(uuid_n(1)).size(), 2u);
  EXPECT_TRUE(diag_.contains("[library] delete err for " + outside.string()));
  EXPECT_TRUE(diag_.contains("[library] delete err for " + dotted.string()));
  EXPECT_EQ(titles(), std::vector<std::string>{"kept"});
  // The selection and the pending request are cleared even though every path was refused, so the
  // dialog does not stay open on a failure.
  EXPECT_TRUE(cells().video_selection.peek().empty());
  EXPECT_FALSE(cells().videos_pending_delete.peek());
}

TEST_F(VideosPaneTest, NewCollectionFromTheSelectionAppendsSavesAndFilters) {
  for (int n = 1; n <= 4; ++n) add_video({uuid_n(n), "v" + std::to_string(n)});
  mount(videos_pane);
  // An existing collection comes first so that the test can tell appending from replacing or
  // inserting: the new one has to land at index 1.
  cells().video_collections.set({Collection{"c-old", "Old", {}}});
  cells().videos_sort.set(VideoSort::NameAsc);
  host_.settle();
  for (int i = 0; i < 3; ++i) host_.click(host_.find_all(".card-checkbox")[static_cast<std::size_t>(i)]);
  choose(".bulk-bar", 0, "+ New collection\u2026");
  EXPECT_TRUE(diag_.contains("[collections/new] kind=Videos pending_members=3"));
  auto* name = host_.get(".confirm-input");
  host_.input(name, "Travel <i>2024</i>");
  host_.click(host_.get_text("Create"));
  host_.settle();
  const auto& cols = cells().video_collections.peek();
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[1].name, "Travel <i>2024</i>");
  // The selection's paths have been turned into uuids here. v4 was not ticked and stays out.
  EXPECT_EQ(cols[1].members, (std::set<std::string>{uuid_n(1), uuid_n(2), uuid_n(3)}));
  EXPECT_EQ(cells().videos_collection_filter.peek(), cols[1].uuid);
  EXPECT_FALSE(cells().videos_pending_collection.peek());
  EXPECT_EQ(titles(), (std::vector<std::string>{"v1", "v2", "v3"}));
  // Saving is separate from the change in memory, so the pending write is forced out before the
  // file is read back. Without the flush the comparison could see an older file.
  collections_saver(CollectionKind::Videos).flush();
  EXPECT_EQ(load_collections(CollectionKind::Videos), cols);
  // The name is text in the dropdown too.
  cells().videos_grouping.set(LibraryGrouping::ByCollection);
  host_.settle();
  // The new collection is still the active filter, and "Old" has no members yet, so just one
  // section is drawn.
  EXPECT_EQ(texts(".scene-section-header"), std::vector<std::string>{"Travel <i>2024</i>"});
  EXPECT_EQ(host_.find(".scene-section-header i"), nullptr);

  // Adding to an existing one keeps the selection for a second add.
  choose(".bulk-bar", 0, "Old");
  EXPECT_EQ(cells().video_collections.peek()[0].members.size(), 3u);
  EXPECT_EQ(cells().video_selection.peek().size(), 3u);
  EXPECT_TRUE(diag_.contains("[collections/add] kind=Videos collection=c-old members=3"));
}

TEST_F(VideosPaneTest, RapidStarTogglesLeaveTheFileEqualToMemory) {
  for (int n = 1; n <= 3; ++n) add_video({uuid_n(n), "v" + std::to_string(n)});
  mount(videos_pane);
  cells().videos_sort.set(VideoSort::NameAsc);
  host_.settle();
  // Round modulo 3 spreads the 25 clicks over the cards. The first gets rounds 0, 3 and so on to
  // 24, nine in all, and an odd count leaves it starred. The other two get eight each and end
  // unstarred.
  for (int round = 0; round < 25; ++round) {
    host_.click(host_.find_all(".card-star")[static_cast<std::size_t>(round % 3)]);
    host_.settle();
  }
  favorites_saver().flush();
  EXPECT_EQ(load_favorites(), cells().favorites.peek());
  EXPECT_EQ(cells().favorites.peek().videos.size(), 1u);  // 9, 8 and 8 clicks
  EXPECT_EQ(texts(".card-star"), (std::vector<std::string>{"\u2605", "\u2606", "\u2606"}));
  // Favourites only: un-starring takes the card away at once.
  cells().videos_favorites_only.set(true);
  host_.settle();
  EXPECT_EQ(titles(), std::vector<std::string>{"v1"});
  host_.click(host_.get(".card-star"));
  host_.settle();
  EXPECT_TRUE(titles().empty());
  // The last click changed the favourites after the earlier flush, so a second one is needed
  // before comparing. This time the saved state has to be the one without any star.
  favorites_saver().flush();
  EXPECT_EQ(load_favorites(), cells().favorites.peek());
}

TEST_F(VideosPaneTest, TheListingCacheGivesWhatAScanGivesAfterEveryChange) {
  // Compares path and title pairs in order, so a cached listing that has the right videos in the
  // wrong order fails as well.
  auto same_as_scan = [&] {
    const LibraryListing listing = list_library();
    const std::vector<LibraryVideo> scanned = scan_library();
    std::vector<std::pair<std::string, std::string>> a, b;
    for (const auto& v : *listing) a.emplace_back(v.video->path.string(), v.video->title);
    for (const auto& v : scanned) b.emplace_back(v.path.string(), v.title);
    return a == b;
  };
  const fs::path v1 = add_video({uuid_n(1), "one"});
  add_video({uuid_n(2), "two"});
  EXPECT_TRUE(same_as_scan());
  const LibraryListing first = list_library();
  // The handles are compared, not the contents: an unchanged library has to give back the very
  // same listing, while the rename below has to give a different one.
  EXPECT_EQ(list_library(), first);  // nothing changed: the same listing
  ASSERT_TRUE(update_video_info(v1, [](VideoInfo& i) {
                i.title = "zzz renamed";
                return true;
              }).ok());
  EXPECT_NE(list_library(), first);
  EXPECT_TRUE(same_as_scan());
  // The renamed video was first as "one" and now sorts after "two", so its place at the end shows
  // that the listing was sorted again and not merely patched.
  EXPECT_EQ(list_library()->back().video->title, "zzz renamed");
  add_video({uuid_n(3), "three"});
  EXPECT_TRUE(same_as_scan());
  // The folder is removed directly on disk without telling the app, so the cache has to notice the
  // loss by itself. "three" and "two" remain.
  fs::remove_all(v1.parent_path());
  EXPECT_TRUE(same_as_scan());
  EXPECT_EQ(list_library()->size(), 2u);
}

}  // namespace
}  // namespace tv
