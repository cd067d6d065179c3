// The clips of the open video over a fixture workspace: counts, empty texts,
// exported-only, the seeded shuffle and the UUID error.
#include "ui/library/open_video_clips.h"

#include <gtest/gtest.h>

#include "ui/library/clip_list.h"

#include "clips/exports.h"
#include "library_fixture.h"

namespace tv {
namespace {

using testing::uuid_n;

// open() needs a mounted pane, because cells() has nothing to return before that. Tests that set a
// sort or a filter may do so before opening the video.
class OpenVideoClipsTest : public testing::LibraryFixture {
 protected:
  void open(const fs::path& video) {
    cells().open_video.set(OpenVideo{video, video_page_url(video)});
    host_.settle();
  }
  std::vector<std::string> card_titles() { return texts(".scene-grid .scene-title"); }
};

// The order the seed must give, computed here from its definition alone.
std::vector<std::string> reference_shuffle(std::vector<std::string> items, std::uint64_t seed) {
  // The product is formed in 128 bits and reduced by 2^64 explicitly, so the result doesn't lean
  // on the wrap-around of 64-bit arithmetic.
  unsigned __int128 mod = static_cast<unsigned __int128>(1) << 64;
  auto step = [&](std::uint64_t s) {
    return static_cast<std::uint64_t>(
        (static_cast<unsigned __int128>(s) * 6364136223846793005ULL + 1442695040888963407ULL) % mod);
  };
  // The seed is stepped once here and once more before every swap, so the first index already
  // comes from the second step.
  std::uint64_t state = step(seed);
  // k is the number of items not yet placed; one of them is drawn and put at the end of that part.
  // Seven items take six swaps, with k from 7 down to 2, and a list of none or one is returned as
  // it is.
  for (std::size_t k = items.size(); k >= 2; --k) {
    state = step(state);
    // The shift drops the low 33 bits, and the index comes from the 31 bits left.
    std::swap(items[k - 1], items[(state >> 33) % k]);
  }
  return items;
}

TEST_F(OpenVideoClipsTest, EmptyTextsCountsAndTheUuidError) {
  testing::FixtureVideo none{uuid_n(1), "none"};
  const fs::path bare = add_video(none);
  testing::FixtureVideo twelve{uuid_n(2), "twelve"};
  twelve.clips = 12;
  const fs::path many = add_video(twelve);
  mount(open_video_clips_pane);
  // Nothing is open yet, so the pane shows a prompt and no toolbar.
  EXPECT_EQ(text(".scenes-pane .empty"), "Open a video to see its clips.");
  EXPECT_EQ(host_.find(".library-toolbar"), nullptr);

  open(bare);
  EXPECT_EQ(text(".scenes-pane .empty"), "No clips yet. Select transcript words and click Create clip.");
  EXPECT_EQ(text(".scenes-pane .empty strong"), "Create clip");
  EXPECT_EQ(host_.find(".chrome-footer"), nullptr);

  open(many);
  EXPECT_EQ(text(".chrome-footer"), "12 Clips");
  // The clip texts run from "clip text 0" to "clip text 11", so just one contains 11, which also
  // brings out the singular in the footer.
  cells().clip_list_query.set("text 11");
  host_.settle();
  EXPECT_EQ(text(".chrome-footer"), "1 Clip");
  cells().clip_list_query.set("nothing like this");
  host_.settle();
  EXPECT_EQ(text(".scenes-pane .empty"), "No clips match this filter.");
  // The toolbar stays when the filter hides every clip, unlike in the pane with no video open.
  EXPECT_NE(host_.find(".library-toolbar"), nullptr);

  // Clearing the query brings the cards back; the grid whose style is read below needs them.
  cells().clip_list_query.set("");
  cells().clip_list_zoom.set(300.0);
  host_.settle();
  EXPECT_EQ(*host_.get(".scene-grid")->attr("style"), "--grid-card-min-w: 300px;");

  // The path ends in a slash, so its file name is empty.
  open("/somewhere/");
  EXPECT_EQ(text(".scenes-pane .err"), "Couldn't resolve this video's UUID.");
}

TEST_F(OpenVideoClipsTest, FixedSeedShufflesMatchTheDefinition) {
  testing::FixtureVideo v{uuid_n(1), "v"};
  const fs::path video = add_video(v);
  for (int k = 0; k < 7; ++k) {
    // Creation times rise with k, so the titles sorted by date are T0 to T6.
    add_clip(uuid_n(1), "clip-" + std::to_string(k), k, "T" + std::to_string(k));
  }
  mount(open_video_clips_pane);
  // A fixed sort gives the shuffle a known starting order, which is read below while no seed is
  // set yet.
  cells().clip_sort.set(ClipSort::DateAsc);
  open(video);
  const std::vector<std::string> sorted = card_titles();
  ASSERT_EQ(sorted.size(), 7u);
  // The last seed has all 64 bits set, so the very first step already overflows.
  for (std::uint64_t seed : {1ULL, 42ULL, 0xFFFFFFFFFFFFFFFFULL}) {
    cells().clip_shuffle_seed.set(seed);
    host_.settle();
    EXPECT_EQ(card_titles(), reference_shuffle(sorted, seed)) << seed;
    // Raising the revision makes the pane render again under the same seed; the order must not
    // move on from the previous shuffle.
    cells().clips_revision.set(cells().clips_revision.peek() + 1);  // a re-render keeps it
    host_.settle();
    EXPECT_EQ(card_titles(), reference_shuffle(sorted, seed)) << seed;
  }
  // Seed 0 stands for no shuffle and brings back the sorted order.
  cells().clip_shuffle_seed.set(0);
  host_.settle();
  EXPECT_EQ(card_titles(), sorted);
}

// Covers three states: a clip with an export, one whose exports file lists nothing, and one
// without an exports file. Only the first may stay visible.
TEST_F(OpenVideoClipsTest, ExportedOnlyHidesClipsWithoutExports) {
  testing::FixtureVideo v{uuid_n(1), "v"};
  const fs::path video = add_video(v);
  add_clip(uuid_n(1), "with", 0, "with export");
  add_clip(uuid_n(1), "empty", 1, "empty exports");
  add_clip(uuid_n(1), "none", 2, "no file");
  ASSERT_TRUE(update_exports_file(uuid_n(1), "with", [](ExportsFile& f) {
                // No clips/x.mp4 is written anywhere; the record alone makes the clip count as
                // exported.
                f.exports.push_back(ExportRecord{ExportFormat::Vertical, "clips/x.mp4", "2026-01-01T00:00:00Z", std::nullopt});
                return true;
              }).ok());
  ASSERT_TRUE(update_exports_file(uuid_n(1), "empty", [](ExportsFile&) { return true; }).ok());
  // The switch is global to the process, so it is reset by a destructor, which also runs if an
  // assertion leaves the test early.
  struct Restore {
    ~Restore() { clip_exported_only.store(false); }
  } restore;
  clip_exported_only.store(true);
  mount(open_video_clips_pane);
  open(video);
  EXPECT_EQ(card_titles(), std::vector<std::string>{"with export"});
  EXPECT_EQ(text(".chrome-footer"), "1 Clip");
}

TEST_F(OpenVideoClipsTest, SelectionBarAndBulkDelete) {
  testing::FixtureVideo v{uuid_n(1), "v"};
  v.clips = 3;
  const fs::path video = add_video(v);
  mount(open_video_clips_pane);
  open(video);
  auto boxes = host_.find_all(".card-checkbox");
  ASSERT_EQ(boxes.size(), 3u);
  host_.click(boxes[0]);
  // The boxes are looked up again because the click before may have changed the page. With the
  // first box as the anchor, the shift click on the third selects the one between as well.
  host_.dispatch(host_.find_all(".card-checkbox")[2], "click", base::json::Json{{"shift", true}});
  host_.settle();
  EXPECT_EQ(cells().clip_selection.peek().size(), 3u);
  EXPECT_EQ(text(".bulk-bar .scenes-count"), "3 clips selected");
  // This button only opens the confirmation; the clips are deleted by the one clicked next.
  host_.click(host_.get(".bulk-bar .danger"));
  host_.settle();
  host_.click(host_.get(".confirm-actions .danger"));
  host_.settle();
  // Checked on disk as well as in the page, and the selection must not keep ids of clips that are
  // gone.
  EXPECT_TRUE(list_clips(uuid_n(1)).empty());
  EXPECT_TRUE(cells().clip_selection.peek().empty());
  EXPECT_EQ(text(".scenes-pane .empty"), "No clips yet. Select transcript words and click Create clip.");
}

}  // namespace
}  // namespace tv
