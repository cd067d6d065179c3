/*
 * Checks the sidebar's navigation rows: their order and styling, what a click does to the view,
 * clip and video, and how the Upcoming badge follows its counts. Each test mounts the sidebar on a
 * FakeRoot, whose view starts at 9, the Today row. Clicks go through the headless host, and the
 * results are read from the root's cells, its action log and the rendered classes.
 */
#include <gtest/gtest.h>

#include "app/workspaces.h"
#include "sidebar_fixture.h"

namespace tv {
namespace {

using rx::headless::HeadlessHost;
using rx::headless::text_content;
using sidebar_test::FakeRoot;

class SidebarNavTest : public ::testing::Test {
 protected:
  SidebarNavTest() { create_default_workspace(); }
  // Finds the row through its label, so the label must stay a direct child of the row element.
  // Tests look the row up again after a change instead of keeping an old pointer.
  rx::headless::DomNode* row(const char* label) {
    return host_.get_text(label)->parent;
  }
  testsupport::TempHome home_;
  FakeRoot root_;
  HeadlessHost host_;
};

TEST_F(SidebarNavTest, RowsInOrderWithTheirColoursAndWidth) {
  root_.width.set(320);
  sidebar_test::mount(host_, root_);
  std::vector<std::string> labels;
  for (auto* l : host_.find_all(".sidebar-item-label")) labels.push_back(text_content(l));
  EXPECT_EQ(labels, (std::vector<std::string>{"Today", "Upcoming", "Analytics", "Clips", "Music clips",
                                              "Trailers", "Teasers", "Data viz", "Videos", "Audio",
                                              "Images"}));
  std::vector<std::string> sections;
  for (auto* s : host_.find_all(".sidebar-section")) sections.push_back(text_content(s));
  EXPECT_EQ(sections, (std::vector<std::string>{"Projects", "Library"}));
  EXPECT_EQ(*host_.get(".sidebar")->attr("style"), "width: 320px;");
  EXPECT_EQ(*row("Today")->attr("style"), "--nav-icon-color: #f59e0b;");
  EXPECT_EQ(*row("Images")->attr("style"), "--nav-icon-color: #06b6d4;");
  EXPECT_EQ(*row("Today")->attr("class"), "sidebar-item active");
  // The class check above covers one row; this one rules out a second active row.
  EXPECT_EQ(host_.find_all(".sidebar-item.active").size(), 1u);
  // The resize handle comes last.
  EXPECT_TRUE(host_.get(".sidebar")->children.back()->has_class("sidebar-resize-handle"));
}

TEST_F(SidebarNavTest, NavigationRuleTable) {
  struct Case {
    const char* label;
    std::uint8_t view;
    bool closes_video;
  } cases[] = {
      {"Today", 9, false},       {"Upcoming", 11, false},
      {"Analytics", 12, false},
      {"Clips", 7, false},       {"Music clips", 15, false}, {"Trailers", 16, false},
      {"Teasers", 17, false},    {"Data viz", 18, false}, {"Videos", 1, true},
      {"Audio", 14, true},       {"Images", 13, true},
  };
  sidebar_test::mount(host_, root_);
  for (const Case& c : cases) {
    // Both passes click the same row, so the second click, with a clip open, lands on a row that
    // is already active.
    for (bool clip : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (clip ? " with a clip open" : ""));
      root_.clip_open = clip;
      root_.video_open = true;
      root_.log.clear();
      // Epochs add up over the whole table, so each click is measured from the value just before
      // it.
      const std::uint64_t epoch = root_.playback_epoch;
      host_.click(row(c.label));
      EXPECT_EQ(root_.view.peek(), c.view);
      std::vector<std::string> expected;
      // The comparison is ordered: playback is released before the clip closes, and the video
      // closes last. Videos with a clip open gives release, close clip, close video; Today without
      // a clip gives an empty log.
      if (clip) expected = {"release", "close clip"};
      if (c.closes_video) expected.push_back("close video");
      EXPECT_EQ(root_.log, expected);
      EXPECT_EQ(root_.playback_epoch, epoch + (clip ? 1 : 0));
      EXPECT_EQ(root_.video_open, !c.closes_video);
      EXPECT_EQ(*row(c.label)->attr("class"), "sidebar-item active");
    }
  }
}

TEST_F(SidebarNavTest, ThePostsPageMarksTodayWhereItIsOpened) {
  sidebar_test::mount(host_, root_);
  // No row in the navigation table leads to view 10, yet one row must still be marked.
  root_.view.set(10);
  host_.settle();
  const auto active = host_.find_all(".sidebar-item.active");
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0], row("Today"));
}

TEST_F(SidebarNavTest, TheActiveRowClickedAgainStillClosesTheClip) {
  sidebar_test::mount(host_, root_);
  root_.clip_open = true;
  host_.click(row("Today"));
  EXPECT_EQ(root_.log, (std::vector<std::string>{"release", "close clip"}));
  // The view stays at 9, so the clip can't depend on a view change to be closed.
  EXPECT_EQ(root_.view.peek(), 9);
}

// A nonzero second count replaces the first and adds the failed class: {5, 2} shows 2, not 5 or 7.
// With both at zero the badge and the pill class go.
TEST_F(SidebarNavTest, UpcomingBadgeTable) {
  struct Case {
    UpcomingCounts counts;
    const char* badge;  // nullptr: none
    const char* badge_class;
    const char* row_class;
  } cases[] = {
      {{3, 0}, "3", "sidebar-badge", "sidebar-item imports-pill"},
      {{5, 2}, "2", "sidebar-badge failed", "sidebar-item imports-pill"},
      {{0, 0}, nullptr, nullptr, "sidebar-item"},
  };
  // One mount serves all cases, so the last one also shows that an earlier badge is removed.
  sidebar_test::mount(host_, root_);
  for (const Case& c : cases) {
    root_.upcoming.set(c.counts);
    host_.settle();
    auto* upcoming = row("Upcoming");
    EXPECT_EQ(*upcoming->attr("class"), c.row_class);
    auto* badge = rx::headless::query(upcoming, ".sidebar-badge");
    ASSERT_EQ(badge != nullptr, c.badge != nullptr);
    // The case without a badge ends here, since its expected text and class are null.
    if (!badge) continue;
    EXPECT_EQ(text_content(badge), c.badge);
    EXPECT_EQ(*badge->attr("class"), c.badge_class);
  }
  root_.view.set(11);
  // The last case left the counts at zero, so this brings the pill class back next to the active
  // class.
  root_.upcoming.set({1, 0});
  host_.settle();
  EXPECT_EQ(*row("Upcoming")->attr("class"), "sidebar-item imports-pill active");
}

}  // namespace
}  // namespace tv
