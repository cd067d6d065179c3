// The Clips view over a fixture workspace: what it lists and in which order,
// the shuffle, ranges, groups, the card's open and the deletions with what
// they leave for sync.
#include "ui/library/clip_list_pane.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/sync/tombstones.h"
#include "base/clock.h"
#include "clips/clip_params.h"
#include "clips/exports.h"
#include "clips/subtitles_file.h"
#include "library_fixture.h"
#include "ui/home/home_clip_card.h"
#include "ui/library/clip_list.h"
#include "ui/library/clip_listing.h"

namespace tv {
namespace {

using testing::uuid_n;

// Stands in for the player and writes each request down as a line of text, so one comparison of
// vectors checks both the requests and their order.
class RecordingPlayer final : public PlayerRequests {
 public:
  std::vector<std::string> calls;
  void mark_open_click() override { calls.push_back("click"); }
  void set_desired_range(std::int64_t a, std::int64_t b) override {
    calls.push_back(fmt::format("range {}-{}", a, b));
  }
  // Keeps the file name alone, so the expected text does not depend on where the fixture's
  // workspace lies. No path is written as "none".
  void set_desired_video(const std::optional<std::filesystem::path>& p) override {
    calls.push_back("video " + (p ? p->filename().string() : std::string("none")));
  }
};

// The cloud deletions asked for, from whichever thread.
struct RecordedDeletions {
  // Guards calls, since the deleter may append while a test is reading.
  std::mutex mu;
  std::vector<std::vector<std::string>> calls;
  // Looks up to 400 times with 5 ms between looks, about 2 s in all, and returns a copy made under
  // the lock. When time runs out it returns what has arrived, so a missing call shows up as a
  // failed comparison and not as a hang.
  std::vector<std::vector<std::string>> wait_for(std::size_t n) {
    for (int i = 0; i < 400; ++i) {
      {
        // The inner block ends the lock before the sleep; held through it, the lock would keep the
        // deleter from appending.
        std::lock_guard lk(mu);
        if (calls.size() >= n) return calls;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard lk(mu);
    return calls;
  }
};

// A fixed id in the shape of a uuid, made from a small number, so a test can name a clip without
// keeping it: 1 gives 00000001-1111-4111-8111-000000000001.
std::string clip_id(int n) {
  return fmt::format("{:08x}-1111-4111-8111-{:012x}", n, n);
}

class ClipListPaneTest : public testing::LibraryFixture {
 protected:
  // The player and the clip listing are held outside the fixture, so each test registers its own
  // recorder and starts without the listing of the test before it.
  void SetUp() override {
    LibraryFixture::SetUp();
    set_player_requests(&player_);
    forget_clip_listing();
  }
  // The registered player is a member of this object, so the pointer is cleared before the object
  // goes away, and after the fixture has come down. The exported-only switch is global too and
  // would otherwise stay on for the next test.
  void TearDown() override {
    LibraryFixture::TearDown();
    set_player_requests(nullptr);
    clip_exported_only.store(false);
  }
  // A clip with a given creation time and length.
  Clip clip(const std::string& video, int n, std::uint64_t created, std::int64_t length_ms,
            std::optional<std::string> title, std::string text) {
    Clip c;
    c.uuid = clip_id(n);
    c.video_uuid = video;
    // The start keeps its default of 0, so the length serves as the end: 4000 is later seen by the
    // player as the range 0-4000.
    c.end_ms = length_ms;
    c.created_at_unix = created;
    c.title = std::move(title);
    c.text = std::move(text);
    const fs::path folder = ws_ / "clips" / video / c.uuid;
    fs::create_directories(folder);
    testsupport::write_text(folder / "clip.json", serialize_clip(c));
    // Old enough that "Last modified" orders by creation unless touched.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 30);
    fs::last_write_time(folder / "clip.json", old);
    // Handed back so that a test can change fields and write clip.json again. Such a second write
    // also replaces the old file time set above.
    return c;
  }
  // Settles after the change, so the checks that follow read a page drawn from it. Cells set in
  // one callback share a single settle.
  void set(std::function<void()> change) {
    change();
    host_.settle();
  }
  std::vector<std::string> titles() { return texts(".scene-grid .clip-card-title"); }
  void record_deletions() {
    set_cloud_prefix_deleter([this](std::string, std::vector<std::string> prefixes) {
      // Taken because this may run on another thread than the one that waits. The first argument
      // is not recorded; the tests compare prefixes alone.
      std::lock_guard lk(deleted_.mu);
      deleted_.calls.push_back(std::move(prefixes));
    });
  }

  // Registered by raw pointer in SetUp, so it has to live until TearDown clears that pointer.
  RecordingPlayer player_;
  RecordedDeletions deleted_;
};

TEST_F(ClipListPaneTest, EmptyTextsFootersAndReadiness) {
  const std::string ready = uuid_n(1), importing = uuid_n(2);
  add_video({ready, "Ready"});
  add_video({importing, "Importing", false});
  // This clip is on disk, yet the pane reports no clips, because its video was added as not ready.
  clip(importing, 1, 10, 1000, "Still importing", "x");
  mount(clip_list_pane);
  EXPECT_EQ(text(".scenes-pane .empty"),
            "No clips yet. Open a video, select transcript words, and click Create clip.");
  EXPECT_EQ(host_.find(".chrome-footer"), nullptr);

  // The file is written before the revision changes, so the listing that the change sets off can
  // find it.
  clip(ready, 2, 20, 1000, "One", "x");
  set([&] { cells().clips_revision.set(1); });
  EXPECT_EQ(titles(), std::vector<std::string>{"One"});
  EXPECT_EQ(text(".chrome-footer"), "1 Clip");
  clip(ready, 3, 30, 1000, "Two", "x");
  set([&] { cells().clips_revision.set(2); });
  EXPECT_EQ(text(".chrome-footer"), "2 Clips");

  set([&] { cells().clip_list_query.set("nothing like it"); });
  EXPECT_EQ(text(".scenes-pane .empty"), "No clips match this filter.");
  // With nothing shown the footer goes, but the toolbar stays, so the search that hid the clips
  // can still be changed.
  EXPECT_EQ(host_.find(".chrome-footer"), nullptr);
  EXPECT_NE(host_.find(".library-toolbar"), nullptr);
}

// Creation times fall from 40 to 10, so the expected lists run newest first. Clip 2 has no title
// and clip 3 a blank one; both cards show the clip's text instead, which is why "a red balloon"
// and "blue sky" turn up among the titles.
TEST_F(ClipListPaneTest, FilterTable) {
  const std::string v = uuid_n(1);
  add_video({v, "Video"});
  clip(v, 1, 40, 1000, "Red fox", "jumps over the lazy dog");
  clip(v, 2, 30, 1000, std::nullopt, "a red balloon");
  clip(v, 3, 20, 1000, "   ", "blue sky");
  clip(v, 4, 10, 1000, "Fox", "red sky");
  mount(clip_list_pane);
  struct Case {
    std::string query;
    std::string scope;
    std::vector<std::string> shown;
  };
  // Quotes keep words together as one term, and a star stands for the letters between, so "b*n"
  // finds "balloon". The words of a search without quotes must be found in the same field: clip 4
  // has "Fox" in its title and "sky" in its text, and "fox sky" does not find it.
  const std::vector<Case> cases = {
      {"   ",
       "title-transcript",
       {"Red fox", "a red balloon", "blue sky", "Fox"}},  // spaces: no terms
      {"red", "title", {"Red fox"}},                      // an untitled clip never matches
      {"red", "title-transcript", {"Red fox", "a red balloon", "Fox"}},  // text counts too
      {"fox sky", "title-transcript", {}},  // words split between title and text
      {"\"lazy dog\"", "title-transcript", {"Red fox"}},
      {"b*n", "title-transcript", {"a red balloon"}},
  };
  // The cases share one mounted pane, so a case also fails if something of the filter before it is
  // left behind.
  for (const Case& c : cases) {
    set([&] {
      cells().clip_list_query.set(c.query);
      cells().clip_list_scope.set(c.scope);
    });
    EXPECT_EQ(titles(), c.shown) << c.query << " / " << c.scope;
  }
}

// The pane keeps its shown clips between renders: what they are made from
// must still reach them. Stars count while they filter, and a clip written
// on disk shows at the window's next tick with nothing else bumped.
TEST_F(ClipListPaneTest, StarsWhileFilteringAndFilesAtTheTickReachTheKeptList) {
  const std::string v = uuid_n(1);
  add_video({v, "Video"});
  clip(v, 1, 20, 1000, "Older", "x");
  clip(v, 2, 30, 1000, "Newer", "x");
  mount(clip_list_pane);
  // Sets a changed copy back into the cell, since it is the cell's new value that tells the pane
  // about the star.
  auto star = [&](int n, bool on) {
    set([&] {
      Favorites f = cells().favorites.peek();
      if (on) f.clips.insert(clip_id(n));
      else f.clips.erase(clip_id(n));
      cells().favorites.set(f);
    });
  };
  star(1, true);
  // The favorites filter is still off, so a star neither hides nor moves a card.
  EXPECT_EQ(titles(), (std::vector<std::string>{"Newer", "Older"}));
  set([&] { cells().clip_list_favorites_only.set(true); });
  EXPECT_EQ(titles(), std::vector<std::string>{"Older"});
  // With the filter on, starring brings a clip into the list at once, and taking the star away
  // drops it at once.
  star(2, true);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Newer", "Older"}));
  star(1, false);
  EXPECT_EQ(titles(), std::vector<std::string>{"Newer"});

  set([&] { cells().clip_list_favorites_only.set(false); });
  clip(v, 3, 40, 1000, "Newest", "x");
  set([&] { cells().half_second_tick.set(cells().half_second_tick.peek() + 1); });
  EXPECT_EQ(titles(), (std::vector<std::string>{"Newest", "Newer", "Older"}));
}

// Lengths are 5000, 9000 and 5000, so "newest" and "oldest" tie. Shortest is therefore not Longest
// turned round: in both, "newest" stays ahead of "oldest" as in the listing.
TEST_F(ClipListPaneTest, OrdersAreStableAndLastModifiedFollowsATouch) {
  const std::string v = uuid_n(1);
  add_video({v, "Video"});
  clip(v, 1, 300, 5000, "newest", "x");
  clip(v, 2, 200, 9000, "middle", "x");
  clip(v, 3, 100, 5000, "oldest", "x");
  mount(clip_list_pane);
  struct Case {
    const char* label;
    std::vector<std::string> order;
  };
  const std::vector<Case> cases = {
      {"Last modified", {"newest", "middle", "oldest"}},
      {"Oldest", {"oldest", "middle", "newest"}},
      {"Longest", {"middle", "newest", "oldest"}},  // equal lengths keep the listing's order
      {"Shortest", {"newest", "oldest", "middle"}},
  };
  for (const Case& c : cases) {
    choose(".library-toolbar", 3, c.label);
    EXPECT_EQ(titles(), c.order) << c.label;
  }
  // An order chosen while searching orders the found clips alone, and the
  // search given up shows every clip in that order.
  set([&] { cells().clip_list_query.set("est"); });
  // "est" finds "newest" and "oldest" but not "middle". The two are equally long, so they keep the
  // listing's order, and "middle" takes the lead only when the search is cleared.
  choose(".library-toolbar", 3, "Longest");
  EXPECT_EQ(titles(), (std::vector<std::string>{"newest", "oldest"}));
  set([&] { cells().clip_list_query.set(""); });
  EXPECT_EQ(titles(), (std::vector<std::string>{"middle", "newest", "oldest"}));
  // Gives the file of the oldest clip a new time, so it leads under Last modified while Oldest
  // still goes by the creation time. The new revision makes the pane take notice of the changed
  // file time.
  touch_clip(v, clip_id(3));
  set([&] { cells().clips_revision.set(1); });
  choose(".library-toolbar", 3, "Last modified");
  EXPECT_EQ(titles(), (std::vector<std::string>{"oldest", "newest", "middle"}));
  choose(".library-toolbar", 3, "Oldest");
  EXPECT_EQ(titles(), (std::vector<std::string>{"oldest", "middle", "newest"}));
}

// Three states of a clip's exports: clip 1 has one record, clip 2 goes through an update that adds
// none, and clip 3 is left alone. Just the first counts as exported, for the mark on the card as
// well as for the filter.
TEST_F(ClipListPaneTest, ExportedOnlyAndItsButton) {
  const std::string v = uuid_n(1);
  add_video({v, "Video"});
  clip(v, 1, 30, 1000, "with export", "x");
  clip(v, 2, 20, 1000, "empty exports", "x");
  clip(v, 3, 10, 1000, "no file", "x");
  ASSERT_TRUE(update_exports_file(v, clip_id(1), [](ExportsFile& f) {
                f.exports.push_back(ExportRecord{ExportFormat::Vertical, "clips/x.mp4",
                                                 "2026-01-01T00:00:00Z", std::nullopt});
                return true;
              }).ok());
  ASSERT_TRUE(update_exports_file(v, clip_id(2), [](ExportsFile&) { return true; }).ok());
  mount(clip_list_pane);
  // The filter is still off here: three cards are shown and one of them carries the export mark.
  EXPECT_EQ(host_.find_all(".card-export").size(), 1u);
  host_.click(host_.get(".library-toolbar button[title=\"Exported only\"]"));
  host_.settle();
  EXPECT_TRUE(clip_exported_only.load());
  EXPECT_EQ(titles(), std::vector<std::string>{"with export"});
  EXPECT_EQ(*host_.get("button[title=\"Exported only\"]")->attr("class"), "tb-btn active");
}

// The shuffled order comes from a seed kept in a cell, so a new listing gives the same order
// again, and a seed of 0 means the chosen sort applies.
TEST_F(ClipListPaneTest, ShuffleHoldsAcrossRendersAndAnySortChoiceEndsIt) {
  const std::string v = uuid_n(1);
  add_video({v, "Video"});
  for (int k = 0; k < 6; ++k) clip(v, k + 1, 100 - k, 1000, "T" + std::to_string(k), "x");
  // A fixed clock makes the seed, and with it the order, the same at each run. With a changing
  // seed, six clips could now and then land in their sorted order, one of 720 possible, and the
  // check that the two differ would fail.
  base::FakeClock clock(1'700'000'000'123);
  base::set_clock(&clock);
  // Unsets the clock even if the test is left early. Declared after the clock, it is destroyed
  // before it, so the global pointer does not outlast the object it points to.
  struct Restore {
    ~Restore() { base::set_clock(nullptr); }
  } restore;
  mount(clip_list_pane);
  const std::vector<std::string> sorted = titles();
  host_.click(host_.get("button[title=\"Shuffle the current results\"]"));
  host_.settle();
  // The seed is the clock's milliseconds times 1,000,000. Here that is about 1.7e18, which fits an
  // unsigned 64-bit number.
  EXPECT_EQ(cells().clip_shuffle_seed.peek(), 1'700'000'000'123ULL * 1'000'000ULL);
  const std::vector<std::string> shuffled = titles();
  EXPECT_NE(shuffled, sorted);
  set([&] { cells().clips_revision.set(7); });
  // A new revision lists the clips again but must not deal them anew.
  EXPECT_EQ(titles(), shuffled);
  choose(".library-toolbar", 3, "Last modified");  // the current order, chosen again
  EXPECT_EQ(cells().clip_shuffle_seed.peek(), 0u);
  EXPECT_EQ(titles(), sorted);
}

// A seed of 0 means no shuffle, so a clock at or before zero gives 1 instead: -5 and 0 both become
// 1, while 2 ms becomes 2 * 1,000,000.
TEST_F(ClipListPaneTest, ShuffleSeedFromTheClock) {
  EXPECT_EQ(shuffle_seed_at(-5), 1u);
  EXPECT_EQ(shuffle_seed_at(0), 1u);
  EXPECT_EQ(shuffle_seed_at(2), 2'000'000u);
}

TEST_F(ClipListPaneTest, ShiftRanges) {
  const std::string v = uuid_n(1);
  add_video({v, "Video"});
  // Creation times fall as k rises, so card k shows clip k + 1, titled "T" and k.
  for (int k = 0; k < 5; ++k) clip(v, k + 1, 100 - k, 1000, "T" + std::to_string(k), "x");
  mount(clip_list_pane);
  // Takes the place among the cards shown now, not the clip's number: unfiltered, box(3) is clip
  // 4. The boxes are looked up again at each call, so a lookup does not rest on nodes from an
  // earlier render.
  auto box = [&](int k) { return host_.find_all(".card-checkbox")[static_cast<std::size_t>(k)]; };
  auto selected = [&] {
    std::vector<std::string> out;
    for (const auto& id : cells().clip_selection.peek().keys()) out.push_back(id);
    return out;
  };
  // No anchor: the clicked clip alone, anchored.
  click_shift(host_.find_all(".scene-card")[1]);
  host_.settle();
  EXPECT_EQ(selected(), std::vector<std::string>{clip_id(2)});
  EXPECT_EQ(cells().clip_selection_anchor.peek(), clip_id(2));
  // Downwards, both ends included, the anchor stays.
  click_shift(box(3));
  host_.settle();
  EXPECT_EQ(selected(), (std::vector<std::string>{clip_id(2), clip_id(3), clip_id(4)}));
  EXPECT_EQ(cells().clip_selection_anchor.peek(), clip_id(2));
  // Upwards from the same anchor keeps what was selected.
  click_shift(host_.find_all(".scene-card")[0]);
  host_.settle();
  // The range from card 0 to the anchor at card 1 adds clip 1 to the three already selected, which
  // makes 4. Had the range replaced the selection, 2 would be left.
  EXPECT_EQ(selected().size(), 4u);
  // A hidden anchor: the clicked clip alone, anchored there.
  set([&] {
    cells().clip_selection.set({});
    cells().clip_selection_anchor.set(clip_id(1));
    cells().clip_list_query.set("T4");
  });
  // The search leaves one card, so box(0) is clip 5. The anchor, clip 1, is not among the shown
  // cards, so there is no run to draw from it.
  click_shift(box(0));
  host_.settle();
  EXPECT_EQ(selected(), std::vector<std::string>{clip_id(5)});
  EXPECT_EQ(cells().clip_selection_anchor.peek(), clip_id(5));
}

// A range from the first card to the last is kept as a run of the list as it
// stood: another filter neither selects the clips it brings nor drops the
// ones it hides, as a set of their uuids would not.
TEST_F(ClipListPaneTest, EveryShownClipSelectedStaysThoseClipsAcrossFilters) {
  const std::string v = uuid_n(1);
  add_video({v, "Video"});
  // Clips 1 to 3 become "keep 0" to "keep 2", while 4 and 5 share the title "other", so the search
  // for "keep" splits the list in two.
  for (int k = 0; k < 5; ++k) clip(v, k + 1, 100 - k, 1000, k < 3 ? "keep " + std::to_string(k) : "other", "x");
  mount(clip_list_pane);
  // Reaches the title by position, as the first child of the card's second child, so a change in
  // the card's nesting breaks this helper even when the class names stay.
  auto selected_cards = [&] {
    std::vector<std::string> out;
    for (auto* card : host_.find_all(".scene-card.selected"))
      out.push_back(rx::headless::text_content(card->children.at(1)->children.at(0)));
    return out;
  };
  // The click on the first box sets the anchor and the shift-click on the last one takes the run
  // between them. The host settles in between, so the second click meets a page that knows the
  // anchor.
  auto select_all_shown = [&] {
    host_.click(host_.find_all(".card-checkbox").front());
    host_.settle();
    click_shift(host_.find_all(".card-checkbox").back());
    host_.settle();
  };
  set([&] { cells().clip_list_query.set("keep"); });
  select_all_shown();
  EXPECT_EQ(text(".bulk-bar .scenes-count"), "3 clips selected");
  set([&] { cells().clip_list_query.set(""); });
  EXPECT_EQ(selected_cards(), (std::vector<std::string>{"keep 0", "keep 1", "keep 2"}));
  EXPECT_EQ(text(".bulk-bar .scenes-count"), "3 clips selected");
  // Though kept as a run, the selection still compares equal to a plain set of the uuids it stands
  // for.
  EXPECT_EQ(cells().clip_selection.peek(), (std::set<std::string>{clip_id(1), clip_id(2), clip_id(3)}));

  // Taken out of the run and put back, by card and by checkbox.
  host_.click(host_.find_all(".card-checkbox")[1]);
  host_.settle();
  EXPECT_EQ(selected_cards(), (std::vector<std::string>{"keep 0", "keep 2"}));
  EXPECT_EQ(text(".bulk-bar .scenes-count"), "2 clips selected");
  // While something is selected, a click on the card's body adds or removes the clip instead of
  // opening it.
  host_.click(host_.find_all(".scene-card .clip-card-title")[1]);
  host_.settle();
  EXPECT_EQ(text(".bulk-bar .scenes-count"), "3 clips selected");

  // Everything shown now, then a narrower filter: the hidden clips stay
  // selected and counted by the bar, the dialog counts the displayed ones.
  set([&] { cells().clip_selection.set({}); });
  select_all_shown();
  EXPECT_EQ(selected_cards().size(), 5u);
  // Taking out the fifth clip leaves four. Under "keep" three of them are shown and clip 4 is
  // hidden, so the bar says 4 while the dialog says 3.
  host_.click(host_.find_all(".card-checkbox")[4]);
  host_.settle();
  set([&] { cells().clip_list_query.set("keep"); });
  EXPECT_EQ(text(".bulk-bar .scenes-count"), "4 clips selected");
  host_.click(host_.get(".bulk-bar .danger"));
  host_.settle();
  EXPECT_EQ(text(".confirm-title"), "Delete 3 clips?");
  host_.click(host_.get(".confirm-actions .danger"));
  host_.settle();
  // Clips 1 to 3 are gone. Clip 4 was selected but hidden and clip 5 was not selected, so both
  // folders stay. The selection is emptied all the same, clip 4 included.
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(fs::exists(ws_ / "clips" / v / clip_id(k)), k > 3) << k;
  EXPECT_TRUE(cells().clip_selection.peek().empty());
}

// By age the clips run a1, b1, a2. Grouping moves a2 up beside a1 and keeps the order by age
// inside the group.
TEST_F(ClipListPaneTest, ByVideoGroupsUnderTitlesOrTheUuid) {
  const std::string a = uuid_n(1), b = uuid_n(2);
  add_video({a, "Alpha"});
  add_video({b, "Beta"});
  clip(a, 1, 30, 1000, "a1", "x");
  clip(b, 2, 20, 1000, "b1", "x");
  clip(a, 3, 10, 1000, "a2", "x");
  mount(clip_list_pane);
  choose(".library-toolbar", 2, "View: By video");
  EXPECT_EQ(texts(".scene-section-header"), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(titles(), (std::vector<std::string>{"a1", "a2", "b1"}));
  EXPECT_EQ(text(".chrome-footer"), "3 Clips");

  // The library's title is what labels a group; without one the uuid does.
  std::map<std::string, std::string> titles_by_video{{a, "Alpha"}};
  auto listed = listed_video_clips(b);
  auto groups = clip_groups_by_video(listed, titles_by_video);
  // Stops the test here if there is no group, since the next line reads the first one.
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].label, b);
}

// The card's length is the one Trim, the editor's player and the exports
// give the clip: the trimmed window, its skipped pauses left out, its outro
// added; a trim or an edit of the parameters shows at the next listing.
TEST_F(ClipListPaneTest, TheCardsLengthIsTheOneTheClipPlaysFor) {
  const std::string v = uuid_n(1);
  add_video({v, "Video"});
  Clip c = clip(v, 1, 30, 0, "Walk", "x");
  c.start_ms = 0;
  c.end_ms = 57'900;
  const fs::path folder = ws_ / "clips" / v / c.uuid;
  // The clip was first written with a length of 0, so it is written again with its real window
  // before the pane is mounted.
  testsupport::write_text(folder / "clip.json", serialize_clip(c));
  // Speech from 0 to 20 s and from 24 s to 57.9 s: a pause of 4 s skipped.
  SubtitlesFile subs;
  subs.lines.push_back(SubtitleLine{});
  // Lays words of 300 ms end to end, the last one from 57,600 to 57,900. The word before the gap
  // starts at 19,800 and so ends at 20,100, and the next starts at 24,000. The silence between the
  // words is thus 3,900 ms, of which 200 ms are kept and 3,700 skipped: 57,900 - 3,700 = 54,200,
  // shown as 0:54.
  for (std::int64_t at = 0; at < 57'900; at += 300) {
    if (at >= 20'000 && at < 24'000) continue;
    SubtitleWord w;
    w.text = "w";
    w.start_ms = static_cast<std::uint64_t>(at);
    w.end_ms = static_cast<std::uint64_t>(std::min<std::int64_t>(at + 300, 57'900));
    subs.lines.back().words.push_back(w);
  }
  testsupport::write_text(folder / "subtitles.json", serialize_subtitles_file(subs));
  mount(clip_list_pane);
  // 57.9 s less the pause (4 s, less the 100 ms kept at either side of it).
  EXPECT_EQ(text(".scene-range"), "0:54");

  ClipParameters params = default_clip_params();
  // The window in the parameters takes the place of the one in clip.json, which still ends at
  // 57,900.
  params.start_ms = 0;
  params.end_ms = 53'000;  // trimmed: 53 s less the pause
  params.outro.enabled = true;
  params.outro.duration_ms = 2'000;
  set([&] {
    // Written before the revision is raised, so the listing that follows reads the new parameters.
    testsupport::write_text(folder / "params.json", serialize_clip_params(params));
    cells().clips_revision.set(cells().clips_revision.peek() + 1);
  });
  // 53,000 less the 3,700 skipped, plus the outro of 2,000, is 51,300 ms.
  EXPECT_EQ(text(".scene-range"), "0:51");

  // With the pauses left in, the length is 53,000 + 2,000 = 55,000 ms, so the outro counts whether
  // or not silences are skipped.
  params.skip_silences = false;
  set([&] {
    testsupport::write_text(folder / "params.json", serialize_clip_params(params));
    cells().clips_revision.set(cells().clips_revision.peek() + 1);
  });
  EXPECT_EQ(text(".scene-range"), "0:55");
}

TEST_F(ClipListPaneTest, CardTextsAndZoom) {
  const std::string v = uuid_n(1);
  add_video({v, "Video"});
  Clip c = clip(v, 1, 30, 0, "   ", "  trimmed text  ");
  c.start_ms = 1000;
  c.end_ms = 61500;
  testsupport::write_text(ws_ / "clips" / v / c.uuid / "clip.json", serialize_clip(c));
  mount(clip_list_pane);
  // The title is blank, so the card shows the clip's text, with the spaces at its ends taken off.
  EXPECT_EQ(titles(), std::vector<std::string>{"trimmed text"});
  // 61,500 - 1,000 = 60,500 ms. The half second is dropped, not rounded up to 1:01.
  EXPECT_EQ(text(".scene-range"), "1:00");
  EXPECT_EQ(*host_.get(".thumb-wrap img")->attr("src"), "/clip-covers/" + v + "/" + c.uuid);
  // A cover arriving after the card (clip.json synced first) gives the picture
  // a new address at the next listing, so the page fetches it.
  testsupport::write_text(ws_ / "clips" / v / c.uuid / "cover.jpg", "jpeg");
  cells().clips_revision.set(cells().clips_revision.peek() + 1);
  host_.settle();
  const std::string src = *host_.get(".thumb-wrap img")->attr("src");
  // Searching backwards from position 0 can match at the very start alone, so this checks the
  // beginning of the address. What follows "?v=" is left open.
  EXPECT_EQ(src.rfind("/clip-covers/" + v + "/" + c.uuid + "?v=", 0), 0u) << src;
  EXPECT_EQ(*host_.get(".card-fav")->attr("title"), "Favorite");
  // The slider's value goes into the grid's style as pixels: it stands at 220 at first, and moving
  // it to 300 gives a minimum card width of 300px.
  EXPECT_EQ(host_.get("input[type=range]")->value, "220");
  host_.dispatch(host_.get("input[type=range]"), "input", base::json::Json{{"value", "300"}});
  host_.settle();
  EXPECT_EQ(*host_.get(".scene-grid")->attr("style"), "--grid-card-min-w: 300px;");
}

TEST_F(ClipListPaneTest, OpeningAClipAsksThePlayerThenOpensItAndTouchesIt) {
  const std::string v = uuid_n(1);
  const fs::path video = add_video({v, "Video"});
  Clip c = clip(v, 1, 30, 4000, "Open me", "x");
  const fs::path json = ws_ / "clips" / v / c.uuid / "clip.json";
  // Read before the click. The fixture set this time decades back, so a touch is certain to show
  // as later.
  const auto before = fs::last_write_time(json);
  mount(clip_list_pane);
  host_.click(host_.get(".scene-card .clip-card-title"));
  host_.settle();
  // The player hears of the click first, then gets the range and last the video, and the
  // comparison of the whole vector holds that order.
  EXPECT_EQ(player_.calls,
            (std::vector<std::string>{"click", "range 0-4000", "video " + v + ".mp4"}));
  ASSERT_TRUE(cells().open_clip.peek());
  EXPECT_EQ(cells().open_clip.peek()->first, video);
  EXPECT_EQ(cells().open_clip.peek()->second.uuid, c.uuid);
  // The list item shows the clip's video as the open one too.
  ASSERT_TRUE(cells().open_video.peek());
  EXPECT_EQ(cells().open_video.peek()->path, video);
  bool touched = false;
  // The touch may come after the page has settled, so the file time is polled for about 2 s at
  // most, and the loop ends at the first newer time.
  for (int i = 0; i < 400 && !touched; ++i) {
    touched = fs::last_write_time(json) > before;
    if (!touched) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(touched);
}

TEST_F(ClipListPaneTest, SelectionClicksStarAndBinNeverOpen) {
  const std::string v = uuid_n(1);
  add_video({v, "Video"});
  clip(v, 1, 30, 1000, "one", "x");
  clip(v, 2, 20, 1000, "two", "x");
  mount(clip_list_pane);
  host_.click(host_.find_all(".card-checkbox")[0]);  // selects without a selection before
  host_.settle();
  host_.click(host_.find_all(".scene-card .clip-card-title")[1]);  // with one: adds
  host_.settle();
  EXPECT_EQ(cells().clip_selection.peek().size(), 2u);
  host_.click(host_.find_all(".scene-card .clip-card-title")[1]);  // removes again
  host_.settle();
  EXPECT_EQ(cells().clip_selection.peek(), std::set<std::string>{clip_id(1)});
  // A body click also reaches the list item, which shows the clip's video;
  // the star and the bin stop theirs.
  EXPECT_TRUE(cells().open_video.peek());
  set([&] { cells().open_video.set(std::nullopt); });
  // The open video was cleared just before, so a click on the star or the bin that went on to the
  // list item would set it again.
  host_.click(host_.find_all(".card-fav")[1]);
  host_.click(host_.find_all(".card-trash")[1]);
  host_.settle();
  EXPECT_TRUE(cells().favorites.peek().clips.contains(clip_id(2)));
  EXPECT_EQ(cells().clip_pending_delete.peek(), (ClipDeleteTarget{v, clip_id(2)}));
  // Clip 2 was starred and is waiting for its deletion, yet neither click selected it.
  EXPECT_EQ(cells().clip_selection.peek(), std::set<std::string>{clip_id(1)});
  // Both clicks on a card's body came while something was selected, so they changed the selection
  // and the player was not asked for anything.
  EXPECT_TRUE(player_.calls.empty());
  EXPECT_FALSE(cells().open_clip.peek());
  EXPECT_FALSE(cells().open_video.peek());
  EXPECT_EQ(text(".confirm-title"), "Delete clip?");
  // Makes the saver write now, so that loading the favorites from disk finds the new star.
  favorites_saver().flush();
  EXPECT_TRUE(load_favorites().clips.contains(clip_id(2)));
}

// Selected clips that the search hides are left out of a bulk delete. The clips that do go leave a
// tombstone and a cloud deletion for their folder, and the selection is cleared whatever was
// removed.
TEST_F(ClipListPaneTest, BulkDeleteTakesOnlyTheDisplayedSelectedClips) {
  record_deletions();
  const std::string v = uuid_n(1);
  add_video({v, "Video"});
  for (int k = 0; k < 5; ++k)
    clip(v, k + 1, 100 - k, 1000, k < 2 ? "keep me " + std::to_string(k) : "hide", "x");
  mount(clip_list_pane);
  std::set<std::string> five;
  for (int k = 1; k <= 5; ++k) five.insert(clip_id(k));
  set([&] {
    cells().clip_selection.set(five);
    cells().clip_list_query.set("keep");
  });
  // The bar counts the whole selection, 5, while the dialog counts the two that the search still
  // shows.
  EXPECT_EQ(text(".bulk-bar .scenes-count"), "5 clips selected");
  host_.click(host_.get(".bulk-bar .danger"));
  host_.settle();
  EXPECT_EQ(text(".confirm-title"), "Delete 2 clips?");
  EXPECT_EQ(text(".confirm-message"),
            "These 2 clips and their covers will be removed. Parent videos are untouched.");
  host_.click(host_.get(".confirm-actions .danger"));
  host_.settle();
  EXPECT_FALSE(fs::exists(ws_ / "clips" / v / clip_id(1)));
  EXPECT_FALSE(fs::exists(ws_ / "clips" / v / clip_id(2)));
  EXPECT_TRUE(fs::exists(ws_ / "clips" / v / clip_id(3)));
  // The video's own folder under clips stays when clips inside it are removed.
  EXPECT_TRUE(fs::is_directory(ws_ / "clips" / v));
  EXPECT_TRUE(cells().clip_selection.peek().empty());
  // The anchor goes with the selection, so a later shift-click starts anew and does not draw a
  // range from a deleted clip.
  EXPECT_FALSE(cells().clip_selection_anchor.peek());

  const TombstoneMap stones = load_tombstones();
  // A tombstone's key is the clip's folder as a prefix, with the slash at its end. A clip that
  // stayed on disk must not have one, as sync would be told of a deletion that did not happen.
  for (int k : {1, 2}) EXPECT_TRUE(stones.contains("clips/" + v + "/" + clip_id(k) + "/")) << k;
  EXPECT_FALSE(stones.contains("clips/" + v + "/" + clip_id(3) + "/"));
  // The cloud deletions can arrive later than the page settles, so two calls are waited for. Their
  // prefixes are gathered into a set, because the order in which the calls come does not matter.
  auto calls = deleted_.wait_for(2);
  std::set<std::string> prefixes;
  for (const auto& call : calls) prefixes.insert(call.begin(), call.end());
  EXPECT_EQ(prefixes, (std::set<std::string>{"clips/" + v + "/" + clip_id(1) + "/",
                                             "clips/" + v + "/" + clip_id(2) + "/"}));

  // None of the selection displayed: "0", nothing removed, selection cleared.
  set([&] {
    // The search is still "keep", which hides clip 3. The dialog is opened through its cell here
    // and not by the button in the bar.
    cells().clip_selection.set({clip_id(3)});
    cells().clip_bulk_delete_open.set(true);
  });
  EXPECT_EQ(text(".confirm-title"), "Delete 0 clips?");
  host_.click(host_.get(".confirm-actions .danger"));
  host_.settle();
  EXPECT_TRUE(fs::exists(ws_ / "clips" / v / clip_id(3)));
  EXPECT_TRUE(cells().clip_selection.peek().empty());
}

TEST_F(ClipListPaneTest, SingleDeleteKeepsTheSelectionAndCancelKeepsEverything) {
  const std::string v = uuid_n(1);
  add_video({v, "Video"});
  clip(v, 1, 30, 1000, "one", "x");
  mount(clip_list_pane);
  set([&] { cells().clip_selection.set({clip_id(1)}); });
  // The bin names its own clip whatever is selected, and the dialog uses the wording for one clip.
  host_.click(host_.get(".card-trash"));
  host_.settle();
  EXPECT_EQ(text(".confirm-message"),
            "This clip and its cover will be removed. The parent video is untouched.");
  host_.click(host_.get(".confirm-actions .ghost"));
  host_.settle();
  EXPECT_TRUE(fs::exists(ws_ / "clips" / v / clip_id(1)));
  // Cancelling also forgets which clip was asked about, so the second click on the bin opens a new
  // question.
  EXPECT_FALSE(cells().clip_pending_delete.peek());
  host_.click(host_.get(".card-trash"));
  host_.settle();
  host_.click(host_.get(".confirm-actions .danger"));
  host_.settle();
  EXPECT_FALSE(fs::exists(ws_ / "clips" / v / clip_id(1)));
  // Unlike the bulk delete, a single one leaves the selection as it was, so the uuid of the
  // deleted clip is still in it.
  EXPECT_EQ(cells().clip_selection.peek(), std::set<std::string>{clip_id(1)});
  EXPECT_EQ(text(".scenes-pane .empty"),
            "No clips yet. Open a video, select transcript words, and click Create clip.");
}

// The listing accepts a clip whose id has not the form of a uuid, but the deletion refuses it even
// after the user confirms: the folder stays and no tombstone is left.
TEST_F(ClipListPaneTest, ClipsWithOddIdsAreListedButNeverDeleted) {
  record_deletions();
  const std::string v = uuid_n(1);
  add_video({v, "Video"});
  Clip odd;
  odd.uuid = "Not-A-Uuid";
  odd.video_uuid = v;
  odd.end_ms = 1000;
  odd.title = "<b>odd</b>";
  const fs::path folder = ws_ / "clips" / v / odd.uuid;
  fs::create_directories(folder);
  testsupport::write_text(folder / "clip.json", serialize_clip(odd));
  fs::create_directories(ws_ / "clips" / v / "damaged");
  // Cut off in the middle of the object, so it cannot be parsed. The listing leaves this folder
  // out, still shows the clip beside it, and reports the folder's name in the diagnostics checked
  // at the end.
  testsupport::write_text(ws_ / "clips" / v / "damaged" / "clip.json", "{\"uuid\": 5");
  mount(clip_list_pane);
  EXPECT_EQ(titles(), std::vector<std::string>{"<b>odd</b>"});  // text, never markup
  // The title's tags must be drawn as letters, so no b element may appear inside it.
  EXPECT_EQ(host_.find(".clip-card-title b"), nullptr);
  host_.click(host_.get(".card-trash"));
  host_.settle();
  host_.click(host_.get(".confirm-actions .danger"));
  host_.settle();
  EXPECT_TRUE(fs::exists(folder));
  EXPECT_TRUE(load_tombstones().empty());
  EXPECT_TRUE(diag_.contains("damaged"));
}

}  // namespace
}  // namespace tv
