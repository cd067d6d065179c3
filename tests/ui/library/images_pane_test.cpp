// The Images pane over a fixture images folder: filters, orders and groups,
// clicks and ranges, collections from either dropdown, stars saved in the
// end's order, and deletions with what they leave for sync.
#include "ui/library/images_pane.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/sync/tombstones.h"
#include "library_fixture.h"
#include "media/images/image_files.h"
#include "ui/library/image_actions.h"
#include "ui/library/image_card_grid.h"
#include "ui/library/image_list.h"
#include "ui/library/image_listing.h"

namespace tv {
namespace {

// Distinct for each n: 255 gives 000000ff-2222-4222-8222-0000000000ff.
std::string image_id(int n) {
  return fmt::format("{:08x}-2222-4222-8222-{:012x}", n, n);
}

class ImagesPaneTest : public testing::LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    images_ = ws_ / "images";
    fs::create_directories(images_);
    // The kept listing belongs to no fixture and outlives a test, so each test starts by dropping
    // what an earlier one left.
    forget_image_listing();
  }
  // An image with its sidecar (the import time) and, when asked, a thumbnail;
  // `local` false leaves only the companions, as sync does for a cloud-only one.
  fs::path image(const std::string& name, std::uint64_t imported, bool local = true,
                 bool thumb = false) {
    const fs::path p = images_ / name;
    if (local) testsupport::write_text(p, "not really a picture");
    ImageMeta meta;
    meta.imported_at = imported;
    // Drops the dot, ".png" to "png". The name must have an extension: substr(1) of an empty
    // string throws.
    meta.orig_ext = p.extension().string().substr(1);
    // The length of the text written above, so the sidecar and a local file agree on the size.
    meta.orig_bytes = 20;
    EXPECT_TRUE(write_image_meta(p, meta).ok());
    if (thumb) testsupport::write_text(*image_thumb_path(p), "webp");
    return p;
  }
  // Changes cells and settles, so that what is checked next is the render after the change.
  void set(std::function<void()> change) {
    change();
    host_.settle();
  }
  // File names in grid order. In the grouped view an image is listed once for each group that
  // holds it.
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    for (auto* img : host_.find_all(".scene-grid img")) out.push_back(*img->attr("alt"));
    return out;
  }
  fs::path images_;
};

TEST_F(ImagesPaneTest, EmptyFolderShowsOnlyTheEmptyState) {
  mount(images_pane);
  EXPECT_EQ(text(".library-empty-title"), "No images yet.");
  // Unlike a filter that matches nothing, which keeps the footer and its "0 Images", an empty
  // folder has neither toolbar nor footer.
  EXPECT_EQ(host_.find(".library-toolbar"), nullptr);
  EXPECT_EQ(host_.find(".chrome-footer"), nullptr);
  host_.click(host_.get(".library-empty-cta"));
  host_.settle();
  EXPECT_TRUE(cells().import_dialog_open.peek());
}

TEST_F(ImagesPaneTest, FilterTable) {
  image("apple.png", 30);
  image("Banana.jpg", 20);
  image("cherry.webp", 10);
  // Read first and written back whole, so only the title changes and the import time that orders
  // the list stays.
  ImageMeta titled = read_image_meta(images_ / "cherry.webp");
  titled.title = "apple";  // never searched
  ASSERT_TRUE(write_image_meta(images_ / "cherry.webp", titled).ok());
  mount(images_pane, [](RootCells& c) {
    // Favorites and collection members are stems, "Banana" and not "Banana.jpg".
    c.favorites.set(Favorites{{}, {}, {"Banana"}});
    c.image_collections.set({Collection{"col-1", "Fruit", {"apple", "cherry"}}});
  });
  struct Case {
    std::string query;
    bool favorites_only;
    std::optional<std::string> collection;
    std::vector<std::string> shown;
  };
  // The query is trimmed and ignores case; blanks alone filter nothing. A collection id that
  // matches none shows nothing, not everything. The filters narrow each other: Banana is a
  // favorite but not in Fruit, so the last row is empty.
  const std::vector<Case> cases = {
      {"   ", false, std::nullopt, {"apple.png", "Banana.jpg", "cherry.webp"}},
      {"BAN", false, std::nullopt, {"Banana.jpg"}},
      {" apple ", false, std::nullopt, {"apple.png"}},
      {"", true, std::nullopt, {"Banana.jpg"}},
      {"", false, "col-1", {"apple.png", "cherry.webp"}},
      {"", false, "no-such-collection", {}},
      {"", true, "col-1", {}},
  };
  for (const Case& c : cases) {
    set([&] {
      // All three are set for each row, so no filter carries over from the row before.
      cells().images_query.set(c.query);
      cells().images_favorites_only.set(c.favorites_only);
      cells().images_collection_filter.set(c.collection);
    });
    EXPECT_EQ(shown(), c.shown) << c.query << " " << c.favorites_only;
  }
  // The last row matched nothing, and the count follows the filter, not the folder.
  EXPECT_EQ(text(".chrome-footer"), "0 Images");
  EXPECT_NE(host_.find(".scene-grid"), nullptr);  // the flat view keeps an empty grid
}

TEST_F(ImagesPaneTest, SortTable) {
  image("b.png", 10);
  image("B2.png", 20);
  image("a.png", 20);
  image("C.png", 5);
  mount(images_pane);
  struct Case {
    const char* label;
    std::vector<std::string> order;
  };
  // B2 and a share the time 20. B2 comes first in both date orders, so Oldest is not simply Newest
  // reversed. Names ignore case: b.png and B2.png agree on the letter, then "." sorts before "2".
  const std::vector<Case> cases = {
      {"Date (Newest)",
       {"B2.png", "a.png", "b.png", "C.png"}},  // equal times: bytes, capitals first
      {"Date (Oldest)", {"C.png", "b.png", "B2.png", "a.png"}},
      {"Name (A\u2013Z)", {"a.png", "b.png", "B2.png", "C.png"}},
      {"Name (Z\u2013A)", {"C.png", "B2.png", "b.png", "a.png"}},
  };
  for (const Case& c : cases) {
    // The second dropdown of the toolbar; the first is the one for collections.
    choose(".library-toolbar", 1, c.label);
    EXPECT_EQ(shown(), c.order) << c.label;
  }
}

TEST_F(ImagesPaneTest, GroupsByCollection) {
  image("one.png", 30);
  image("two.png", 20);
  image("three.png", 10);
  mount(images_pane, [](RootCells& c) {
    // Three cases at once: "two" is in two collections, c2 has no members, and "three" is in no
    // collection.
    c.image_collections.set({Collection{"c1", "First", {"one", "two"}},
                             Collection{"c2", "Empty", {}}, Collection{"c3", "Second", {"two"}}});
    c.images_grouping.set(LibraryGrouping::ByCollection);
  });
  // A collection with nothing to show gets no header, and what belongs to none goes last under
  // Uncategorized.
  EXPECT_EQ(texts(".scene-section-header"),
            (std::vector<std::string>{"First", "Second", "Uncategorized"}));
  // "two" appears under both its collections; inside a group the order is still newest first.
  EXPECT_EQ(shown(), (std::vector<std::string>{"one.png", "two.png", "two.png", "three.png"}));
  set([&] { cells().image_collections.set({Collection{"c1", "All", {"one", "two", "three"}}}); });
  // With every image in a collection the Uncategorized section is gone too.
  EXPECT_EQ(texts(".scene-section-header"), std::vector<std::string>{"All"});
  set([&] { cells().images_query.set("nothing"); });
  // The grouped view draws a grid per section, so without matches there is none, while the flat
  // view keeps an empty one.
  EXPECT_EQ(host_.find(".scene-grid"), nullptr);
  EXPECT_EQ(text(".chrome-footer"), "0 Images");
}

TEST_F(ImagesPaneTest, ClicksOpenOrSelectAndShiftFollowsSortedOrderAcrossGroups) {
  const fs::path a = image("a.png", 40), b = image("b.png", 30), c = image("c.png", 20),
                 d = image("d.png", 10);
  mount(images_pane, [](RootCells& cells) {
    // Each group mixes early and late images, so the order on screen differs from the sorted one
    // and a range shows which of them it follows.
    cells.image_collections.set(
        {Collection{"g1", "G1", {"a", "d"}}, Collection{"g2", "G2", {"b", "c"}}});
    cells.images_grouping.set(LibraryGrouping::ByCollection);
  });
  // Finds a card by its picture's alt: the picture is the first child of the card's last child.
  // The card's own first child is the control that selects.
  auto card = [&](const char* alt) {
    for (auto* n : host_.find_all(".scene-card"))
      if (*n->children.back()->children.front()->attr("alt") == alt) return n;
    // The cast gives both returns one type; a bare nullptr would not match the node pointer, and
    // the lambda would not compile.
    return static_cast<rx::headless::DomNode*>(nullptr);
  };
  // With nothing selected, a click on the card opens the image.
  host_.click(card("a.png"));
  host_.settle();
  EXPECT_EQ(cells().image_detail_open.peek(), a.string());
  set([&] { cells().image_detail_open.set(std::nullopt); });
  // On screen: a, d | b, c. Sorted: a, b, c, d. A range from a to c takes b, not d.
  host_.click(card("a.png")->children.front());
  host_.settle();
  // The click on a's selecting control set the anchor; the shift click takes the run from there to
  // c.
  click_shift(card("c.png"));
  host_.settle();
  EXPECT_EQ(cells().image_selection.peek(),
            (std::set<std::string>{a.string(), b.string(), c.string()}));
  host_.click(card("d.png"));  // with a selection a click toggles, never opens
  host_.settle();
  EXPECT_EQ(cells().image_selection.peek().size(), 4u);
  EXPECT_FALSE(cells().image_detail_open.peek());
  EXPECT_EQ(text(".bulk-bar .scenes-count"), "4 images selected");
  host_.click(host_.get(".bulk-bar .ghost"));
  host_.settle();
  EXPECT_TRUE(cells().image_selection.peek().empty());
  // d was the last one clicked, so it had become the anchor.
  EXPECT_EQ(cells().image_selection_anchor.peek(), d.string());  // Cancel leaves the anchor
  // A path written with a doubled separator still marks its card.
  const std::string doubled = images_.string() + "//b.png";
  set([&] { cells().image_selection.set({doubled, a.string()}); });
  // Only c is outside the selection. The std::string makes the comparison one of text; two plain
  // char pointers would compare addresses.
  for (const char* alt : {"a.png", "b.png", "c.png"})
    EXPECT_EQ(*card(alt)->attr("class"), alt == std::string("c.png") ? "scene-card" : "scene-card selected")
        << alt;
}

// Every shown image by a range, as a run of the order then shown: a wider
// filter brings images that are not selected, and the bar, the cards and the
// deletion agree on which are.
TEST_F(ImagesPaneTest, EveryShownImageSelectedStaysThoseImagesAcrossFilters) {
  // Newest first gives k1, k2, o3, k4: the one image without a "k" lies between two that have it,
  // where a range kept only by its ends would take it in.
  for (const auto& [name, at] : {std::pair{"k1.png", 50}, {"k2.png", 40}, {"o3.png", 30}, {"k4.png", 20}})
    image(name, static_cast<std::uint64_t>(at));
  mount(images_pane);
  auto selected_cards = [&] {
    std::vector<std::string> out;
    for (auto* n : host_.find_all(".scene-card.selected"))
      out.push_back(*n->children.back()->children.front()->attr("alt"));
    return out;
  };
  // Selects the first card, which sets the anchor, then shift-clicks the last. The cards are
  // looked up again in between, because settling renders them anew.
  auto select_all_shown = [&] {
    host_.click(host_.find_all(".scene-card").front()->children.front());
    host_.settle();
    click_shift(host_.find_all(".scene-card").back()->children.front());
    host_.settle();
  };
  set([&] { cells().images_query.set("k"); });
  // The filter shows k1, k2 and k4, so the range holds these three.
  select_all_shown();
  set([&] { cells().images_query.set(""); });
  // o3 is back on screen, inside the range's ends, and still not selected.
  EXPECT_EQ(selected_cards(), (std::vector<std::string>{"k1.png", "k2.png", "k4.png"}));
  EXPECT_EQ(text(".bulk-bar .scenes-count"), "3 images selected");
  host_.click(host_.get(".bulk-bar .danger"));
  host_.settle();
  // The deletion asks for the selected paths in the order shown, without o3.
  EXPECT_EQ(cells().images_pending_delete.peek(),
            (std::vector<std::string>{(images_ / "k1.png").string(), (images_ / "k2.png").string(),
                                      (images_ / "k4.png").string()}));
  // Backs out of the confirmation, so all four files are still there for the second half.
  host_.click(host_.get(".confirm-actions .ghost"));
  host_.settle();

  // All four, one taken out again by a click on its card.
  host_.click(host_.get(".bulk-bar .ghost"));
  host_.settle();
  select_all_shown();
  EXPECT_EQ(text(".bulk-bar .scenes-count"), "4 images selected");
  // Index 2 is o3 in newest-first order. As there is a selection, the click takes it out and does
  // not open it.
  host_.click(host_.find_all(".scene-card")[2]);
  host_.settle();
  EXPECT_EQ(selected_cards(), (std::vector<std::string>{"k1.png", "k2.png", "k4.png"}));
  EXPECT_EQ(text(".bulk-bar .scenes-count"), "3 images selected");
}

TEST_F(ImagesPaneTest, CollectionsFromEitherDropdown) {
  image("a.png", 30);
  image("b.png", 20);
  image("c.png", 10);
  mount(images_pane);
  choose(".library-toolbar", 0, "+ New collection\u2026");
  ASSERT_NE(host_.find(".confirm-input"), nullptr) << host_.html();
  // The blanks around the name are trimmed before it is stored.
  host_.dispatch(host_.get(".confirm-input"), "input", base::json::Json{{"value", "  Empty one "}});
  host_.settle();
  host_.click(host_.get(".confirm-actions .primary"));
  host_.settle();
  ASSERT_EQ(cells().image_collections.peek().size(), 1u);
  EXPECT_EQ(cells().image_collections.peek()[0].name, "Empty one");
  // Made from the toolbar, the new collection becomes the filter at once; it has no members yet,
  // so the grid goes empty.
  EXPECT_EQ(cells().images_collection_filter.peek(), cells().image_collections.peek()[0].uuid);
  EXPECT_TRUE(shown().empty());

  set([&] {
    // The filter must go first, or the new empty collection would keep hiding the three images.
    cells().images_collection_filter.set(std::nullopt);
    cells().image_selection.set(
        {(images_ / "a.png").string(), (images_ / "b.png").string(), (images_ / "c.png").string()});
  });
  choose(".bulk-bar", 0, "+ New collection\u2026");
  host_.dispatch(host_.get(".confirm-input"), "input", base::json::Json{{"value", "Three"}});
  host_.settle();
  host_.click(host_.get(".confirm-actions .primary"));
  host_.settle();
  ASSERT_EQ(cells().image_collections.peek().size(), 2u);
  // Made from the bulk bar, the collection takes the selected images as members, by stem and not
  // by path.
  EXPECT_EQ(cells().image_collections.peek()[1].members, (std::set<std::string>{"a", "b", "c"}));
  // Adding to a collection leaves the selection standing, so the same images can be added again
  // below.
  EXPECT_EQ(cells().image_selection.peek().size(), 3u);
  EXPECT_EQ(shown(), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
  // Adding the same again keeps each id once.
  choose(".bulk-bar", 0, "Three");
  EXPECT_EQ(cells().image_collections.peek()[1].members.size(), 3u);
  // Saving may lag behind the cells; the flush puts the last state on disk before it is read back.
  collections_saver(CollectionKind::Images).flush();
  EXPECT_EQ(load_collections(CollectionKind::Images), cells().image_collections.peek());
}

TEST_F(ImagesPaneTest, RapidStarsEndWithTheLastSetOnDisk) {
  image("a.png", 30);
  mount(images_pane);
  // An odd number of clicks from unstarred ends starred. A save of an earlier, even click landing
  // last would leave the file without "a".
  for (int k = 0; k < 7; ++k) {
    host_.click(host_.get(".card-star"));
    host_.settle();
  }
  EXPECT_EQ(*host_.get(".card-star")->attr("title"), "Unfavorite");
  // Without the flush the file could still hold the state of an earlier click.
  favorites_saver().flush();
  EXPECT_EQ(load_favorites().images, std::set<std::string>{"a"});
}

TEST_F(ImagesPaneTest, DeletingRemovesFilesLeavesTombstonesAndAsksTheCloud) {
  std::mutex mu;
  std::vector<std::vector<std::string>> calls;
  // Stands in for the cloud and only records what it is asked to delete. Calls may come from
  // another thread, so the mutex guards the list.
  set_cloud_prefix_deleter([&](std::string, std::vector<std::string> prefixes) {
    std::lock_guard lk(mu);
    calls.push_back(std::move(prefixes));
  });
  // The stems a, ab and abc each begin the next. The cloud deletes by prefix, so asking for
  // "images/a" would take the kept abc along.
  const fs::path local = image("a.png", 30, true, true);
  const fs::path cloud = image("ab.png", 20, false, true);
  const fs::path kept = image("abc.png", 10);
  mount(images_pane, [&](RootCells& c) { c.favorites.set(Favorites{{}, {}, {"a", "ab", "abc"}}); });
  // Only ab lacks its picture on this machine.
  EXPECT_EQ(host_.find_all(".cloud-badge").size(), 1u);
  set([&] { cells().image_selection.set({local.string(), cloud.string()}); });
  host_.click(host_.get(".bulk-bar .danger"));
  host_.settle();
  EXPECT_EQ(text(".confirm-title"), "Delete 2 images?");
  host_.click(host_.get(".confirm-actions .danger"));
  host_.settle();
  // The picture, the sidecar and the thumbnail are gone for both, also for the one that never had
  // a local picture.
  for (const fs::path& p : {local, cloud}) {
    EXPECT_FALSE(fs::exists(p));
    EXPECT_FALSE(fs::exists(*asset_sidecar_path(p)));
    EXPECT_FALSE(fs::exists(*image_thumb_path(p)));
  }
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_EQ(shown(), std::vector<std::string>{"abc.png"});
  // Deleted images lose their stars; the untouched abc keeps its own.
  EXPECT_EQ(cells().favorites.peek().images, std::set<std::string>{"abc"});
  EXPECT_TRUE(cells().image_selection.peek().empty());
  EXPECT_FALSE(diag_.contains("delete err"));  // the cloud-only file's absence is no error

  // Three tombstones per image, picture, thumbnail and sidecar, and for ab's picture too, though
  // it was not on this disk.
  const TombstoneMap stones = load_tombstones();
  for (const char* r : {"images/a.png", "images/a-small.webp", "images/a.json", "images/ab.png",
                        "images/ab-small.webp", "images/ab.json"})
    EXPECT_TRUE(stones.contains(r)) << r;
  EXPECT_FALSE(stones.contains("images/a"));  // never a bare stem
  std::set<std::string> asked;
  // The deletion does not wait for the cloud, so the calls are awaited here for up to two seconds.
  for (int i = 0; i < 400; ++i) {
    {
      std::lock_guard lk(mu);
      if (calls.size() >= 2) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::lock_guard lk(mu);
  // Joined into one set: neither the order of the calls nor how the names are split between them
  // matters.
  for (const auto& call : calls) asked.insert(call.begin(), call.end());
  EXPECT_EQ(asked,
            (std::set<std::string>{"images/a.png", "images/a-small.webp", "images/a.json",
                                   "images/ab.png", "images/ab-small.webp", "images/ab.json"}));
}

TEST_F(ImagesPaneTest, AFileThatStaysKeepsItsCompanionsButLosesItsStar) {
  // A folder where the image should be cannot be removed as a file.
  const fs::path stuck = images_ / "stuck.png";
  // The folder is not empty, so removing it as a single file or an empty folder fails.
  fs::create_directories(stuck / "inside");
  ImageMeta meta;
  meta.title = "Keep my title";
  ASSERT_TRUE(write_image_meta(stuck, meta).ok());
  testsupport::write_text(*image_thumb_path(stuck), "webp");
  mount(images_pane, [](RootCells& c) { c.favorites.set(Favorites{{}, {}, {"stuck"}}); });
  set([&] { cells().images_pending_delete.set(std::vector<std::string>{stuck.string()}); });
  host_.click(host_.get(".confirm-actions .danger"));
  host_.settle();
  // The failure is reported with the path it concerns.
  EXPECT_TRUE(diag_.contains("[images] delete err for " + stuck.string()));
  // The picture is tried before its companions: as it could not go, its title and thumbnail are
  // left in place.
  EXPECT_EQ(read_image_meta(stuck).title, "Keep my title");
  EXPECT_TRUE(fs::exists(*image_thumb_path(stuck)));
  EXPECT_TRUE(cells().favorites.peek().images.empty());
  // No tombstone for an image that is still there: one would pass the deletion on to the sync.
  EXPECT_TRUE(load_tombstones().empty());
}

TEST_F(ImagesPaneTest, APendingDeleteFromAnotherWorkspaceIsRefused) {
  image("a.png", 30);
  testsupport::TempDir other;
  // Same folder and file name as the workspace's own image, so only the path in front tells them
  // apart.
  const fs::path foreign = other.path() / "images" / "a.png";
  fs::create_directories(foreign.parent_path());
  testsupport::write_text(foreign, "x");
  mount(images_pane);
  // The second path leads back to the workspace's own a.png, but through "..", and it is refused
  // as well.
  for (const std::string& p : {foreign.string(), (images_ / ".." / "images" / "a.png").string()}) {
    set([&] { cells().images_pending_delete.set(std::vector<std::string>{p}); });
    host_.click(host_.get(".confirm-actions .danger"));
    host_.settle();
    EXPECT_TRUE(diag_.contains("[images] refused delete outside images folder: " + p)) << p;
  }
  EXPECT_TRUE(fs::exists(foreign));
  EXPECT_TRUE(fs::exists(images_ / "a.png"));
}

TEST_F(ImagesPaneTest, ImageStems) {
  struct Case {
    const char* path;
    const char* stem;
  };
  // Only the last extension is dropped. A leading dot starts a name and not an extension, and
  // "..", a name without a dot and an empty path come back as they are.
  for (const Case& c : std::vector<Case>{{"/x/a.b.png", "a.b"},
                                         {"/x/.hidden", ".hidden"},
                                         {"/x/..", ".."},
                                         {"/x/noext", "noext"},
                                         {"", ""}})
    EXPECT_EQ(image_stem(c.path), c.stem) << c.path;
}

// The listing is kept while nothing changes, and every kind of change is
// seen by the next call: in-place writes, new and removed files, and a
// picture behind a link whose target grows (the folder's watch cannot hear
// of that one, so such a folder is compared by stamps).
// What the filter and the orders read is kept per listing: a rename or an
// image a sync brings must reach the search, the order and the range list.
TEST_F(ImagesPaneTest, SearchAndOrderFollowARenameAndASyncedImage) {
  image("apple.png", 30);
  image("cranberry.png", 20);
  image("kiwi.png", 10);
  mount(images_pane, [](RootCells& c) {
    c.images_query.set("berry");
    c.images_sort.set(ImageSort::NameAsc);
  });
  EXPECT_EQ(shown(), std::vector<std::string>{"cranberry.png"});
  // Picture and sidecar move together, so the import time follows the new name. "apple" did not
  // match the query and "strawberry" does.
  fs::rename(images_ / "apple.png", images_ / "strawberry.png");
  fs::rename(images_ / "apple.json", images_ / "strawberry.json");
  image("blueberry.png", 40);  // as a sync delivers it
  set([&] { cells().images_zoom.set(cells().images_zoom.peek() + 10); });
  // The zoom was changed only to cause a render; it has no part in the filter or the order, so the
  // new names must come from the folder.
  const std::vector<std::string> names = {"blueberry.png", "cranberry.png", "strawberry.png"};
  EXPECT_EQ(shown(), names);
  std::vector<std::string> paths;
  for (const std::string& n : names) paths.push_back((images_ / n).string());
  // Shift ranges read this list, so it has to match the grid in both members and order.
  EXPECT_EQ(visible_image_paths_holder(cells())->paths(), paths);
  set([&] { cells().images_sort.set(ImageSort::NameDesc); });
  EXPECT_EQ(shown(), (std::vector<std::string>{"strawberry.png", "cranberry.png", "blueberry.png"}));
  set([&] { cells().images_query.set(""); });
  // Without the query kiwi returns to its place by name.
  EXPECT_EQ(shown(), (std::vector<std::string>{"strawberry.png", "kiwi.png", "cranberry.png",
                                               "blueberry.png"}));
}

TEST_F(ImagesPaneTest, TheKeptListingFollowsEveryChange) {
  // nullopt means the name is not listed, which is different from a listed image of zero bytes.
  auto bytes_of = [](const ImageListing& l, const std::string& name) -> std::optional<std::uint64_t> {
    for (const LibraryImage& i : *l)
      if (i.file_name == name) return i.bytes;
    return std::nullopt;
  };
  image("a.png", 1);
  image("b.png", 2);
  const ImageListing first = list_images_kept();
  ASSERT_EQ(first->size(), 2u);
  // The same pointer: nothing changed, so the list is handed out again and not rebuilt.
  EXPECT_EQ(list_images_kept().get(), first.get());

  {  // rewritten in place, not replaced
    // Truncating keeps the same file and the same folder entry; only the file's own size and time
    // change. The block closes the stream, so the bytes are on disk before the next listing.
    std::ofstream out(images_ / "a.png", std::ios::binary | std::ios::trunc);
    out << "a longer picture than before";
  }
  const ImageListing rewritten = list_images_kept();
  EXPECT_NE(rewritten.get(), first.get());
  // The new text has 28 bytes, the old one had 20.
  EXPECT_EQ(bytes_of(rewritten, "a.png"), 28u);
  EXPECT_EQ(list_images_kept().get(), rewritten.get());

  image("c.png", 3);
  EXPECT_TRUE(bytes_of(list_images_kept(), "c.png"));
  fs::remove(images_ / "b.png");
  // The sidecar goes too: left alone, it is what a cloud-only image looks like.
  fs::remove(images_ / "b.json");
  EXPECT_FALSE(bytes_of(list_images_kept(), "b.png"));

  const fs::path target = ws_ / "elsewhere.png";
  testsupport::write_text(target, "x");
  fs::create_symlink(target, images_ / "linked.png");
  // The size is that of the target, one byte, and not that of the link.
  ASSERT_EQ(bytes_of(list_images_kept(), "linked.png"), 1u);
  testsupport::write_text(target, "xyz");
  // The target lies outside the images folder, so nothing inside it changed between the two calls.
  EXPECT_EQ(bytes_of(list_images_kept(), "linked.png"), 3u);
}

TEST_F(ImagesPaneTest, TenThousandImagesList) {
  // Pictures alone, without sidecars, are enough to be listed.
  for (int k = 0; k < 10000; ++k) testsupport::write_text(images_ / (image_id(k) + ".png"), "x");
  mount(images_pane);
  // The footer counts the whole list and writes the number without a separator.
  EXPECT_EQ(text(".chrome-footer"), "10000 Images");
}

}  // namespace
}  // namespace tv
