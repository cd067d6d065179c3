// Selecting in the windowed Clips and Images panes: a change of the selection
// renders the cards and the selection bar, not the pane around them. A render
// of the pane would also move its window of cards to the page's latest
// report, one the window had no need to render for, and the page would build
// and lay out cards the selection never asked for.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "library_fixture.h"
#include "media/images/image_files.h"
#include "ui/library/clip_list_pane.h"
#include "ui/library/clip_listing.h"
#include "ui/library/image_listing.h"
#include "ui/library/images_pane.h"

namespace tv {
namespace {

using testing::uuid_n;

class SelectionWindowTest : public testing::LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    forget_clip_listing();
    forget_image_listing();
  }
  // The page's report of where the pane's list stands: the band in view,
  // its columns and a row's height with its gap.
  void report_window(double top, double bottom, double columns, double row) {
    int channel = 0;
    for (int id : host_.eval_ids())
      if (host_.eval_source(id).find("let grid = __tv.node(") != std::string::npos) channel = id;
    ASSERT_NE(channel, 0) << "no window of cards";
    host_.eval_send(channel, base::json::Json::array({top, bottom, columns, row}));
    host_.settle();
  }
  std::string grid_style() {
    const std::string* style = host_.get(".scene-grid")->attr("style");
    return style ? *style : "";
  }
};

TEST_F(SelectionWindowTest, SelectingEveryCardInViewLeavesTheWindowAsItIs) {
  struct Case {
    const char* pane;
    std::function<void()> make_items;  // 120 of them
    testing::LibraryFixture::PaneFnPtr mount;
    const char* count;
  };
  const std::vector<Case> cases = {
      {"clips",
       [&] {
         testing::FixtureVideo v{uuid_n(1), "Video"};
         v.clips = 120;
         add_video(v);
       },
       clip_list_pane, "40 clips selected"},
      {"images",
       [&] {
         const fs::path folder = ws_ / "images";
         fs::create_directories(folder);
         for (int i = 0; i < 120; ++i) {
           const fs::path p = folder / fmt::format("image-{:03}.png", i);
           testsupport::write_text(p, "not really a picture");
           ImageMeta meta;
           meta.imported_at = static_cast<std::uint64_t>(1000 - i);
           meta.orig_ext = "png";
           EXPECT_TRUE(write_image_meta(p, meta).ok());
         }
       },
       images_pane, "40 images selected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pane);
    c.make_items();
    mount(c.mount);
    // Four columns of 100 px rows, 500 px in view: the rows in view and a
    // view's worth below them, 40 cards.
    report_window(0, 500, 4, 100);
    ASSERT_EQ(host_.find_all(".scene-card").size(), 40u);
    // The first card ticked and unticked: the anchor of the range, and the
    // bar shown and gone again. The panel grew with it; the window still
    // covers it, so nothing renders for it.
    for (int i = 0; i < 2; ++i) {
      host_.click(host_.find_all(".card-checkbox").front());
      host_.settle();
    }
    ASSERT_EQ(host_.find(".bulk-bar"), nullptr);
    report_window(0, 600, 4, 100);
    const std::string style = grid_style();
    click_shift(host_.find_all(".card-checkbox").back());
    host_.settle();
    EXPECT_EQ(host_.find_all(".scene-card").size(), 40u);
    EXPECT_EQ(host_.find_all(".scene-card.selected").size(), 40u);
    std::size_t checked = 0;
    for (auto* box : host_.find_all(".card-checkbox")) checked += box->checked ? 1 : 0;
    EXPECT_EQ(checked, 40u);
    EXPECT_EQ(grid_style(), style);
    EXPECT_EQ(text(".bulk-bar .scenes-count"), c.count);
    host_.runtime().unmount_all();
  }
}

}  // namespace
}  // namespace tv
