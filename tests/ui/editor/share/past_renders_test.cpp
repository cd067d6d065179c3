// Past renders: which records show, in what order, what a cloud-only one
// offers, and deleting one.
#include <gtest/gtest.h>

#include "share_fixture.h"
#include "ui/editor/share/share_model.h"

namespace tv::share_test {
namespace {

// Each format's newest record counts as its current export, so the tests below put the records
// they expect to see as past renders at earlier times.
constexpr auto kPastH = ExportFormat::Horizontal;
constexpr auto kPastV = ExportFormat::Vertical;

// A row's text content runs its parts together without separators, so one string checks the format
// label, the time, the note and every button label along with their order.
std::vector<std::string> history_rows(rx::headless::HeadlessHost& host) {
  std::vector<std::string> out;
  for (auto* r : host.find_all(".share-history-row")) out.push_back(rx::headless::text_content(r));
  return out;
}

// Both 16:9 records name same.mp4. The older one still points at the file the format row shows, so
// it is dropped by its file and not merely by its age. With v.mp4 current for 9:16 nothing is
// left, and the list's container is absent rather than empty.
TEST_F(ShareTest, PastRendersLeaveOutEveryRecordOfTheCurrentFiles) {
  write_exports({record(kPastH, "same.mp4", "2025-01-01T00:00:00Z"),
                 record(kPastH, "same.mp4", "2025-01-03T00:00:00Z"),
                 record(kPastV, "v.mp4", "2025-01-02T00:00:00Z")});
  mount();
  EXPECT_EQ(host_.find(".share-history"), nullptr);
}

// The English record of 2025-01-02 is the newest 9:16 one and therefore current. The other two
// follow newest first, and the one with no language gets the bare format label. The records are
// written out of time order so that the sorting shows.
TEST_F(ShareTest, PastRendersKeepTheirLanguage) {
  ExportRecord spanish = record(kPastV, "v-es.mp4", "2025-01-01T00:00:00Z");
  spanish.language = "es";
  ExportRecord english = record(kPastV, "v-en.mp4", "2025-01-02T00:00:00Z");
  english.language = "en";
  write_exports({spanish, record(kPastV, "v-old.mp4", "2024-12-01T00:00:00Z"), english});
  mount();
  std::vector<std::string> labels;
  for (auto* r : host_.find_all(".share-history-format")) labels.push_back(rx::headless::text_content(r));
  EXPECT_EQ(labels, (std::vector<std::string>{"9:16 \u00b7 Spanish", "9:16"}));
}

// h3 and v3, both of 2025-01-09, are the current files and stay out. v1 has no file on disk, so
// its row offers Delete but no action that needs the file. h2 and v2 share a time, and h2 comes
// first because it was written first.
TEST_F(ShareTest, PastRendersNewestFirstWithCloudOnlyRows) {
  write_exports({record(kPastH, "h1.mp4", "2025-01-01T00:00:00Z"),
                 record(kPastV, "v1.mp4", "2025-01-05T00:00:00Z", false),
                 record(kPastH, "h2.mp4", "2025-01-03T00:00:00Z"),
                 record(kPastV, "v2.mp4", "2025-01-03T00:00:00Z"),
                 record(kPastH, "h3.mp4", "2025-01-09T00:00:00Z"),
                 record(kPastV, "v3.mp4", "2025-01-09T00:00:00Z")});
  mount();
  EXPECT_EQ(rx::headless::text_content(host_.get(".share-history-head")), "Past renders");
  // Equal times keep the file's order.
  EXPECT_EQ(history_rows(host_),
            (std::vector<std::string>{
                "9:162025-01-05 00:00Cloud onlyDelete",
                "16:92025-01-03 00:00Show in file managerSave a copy\u2026Publish to XPublish via ZernioDelete",
                "9:162025-01-03 00:00Show in file managerSave a copy\u2026Publish to XPublish via ZernioDelete",
                "16:92025-01-01 00:00Show in file managerSave a copy\u2026Publish to XPublish via ZernioDelete"}));
}

// Only h1.mp4 is past, h2.mp4 being newer. Deleting it removes the file from disk and takes the
// whole list away, while the text of the 16:9 format row stays the same.
TEST_F(ShareTest, DeletingPastRendersLeavesTheRowsAndEndsWithNoList) {
  write_exports({record(kPastH, "h1.mp4", "2025-01-01T00:00:00Z"),
                 record(kPastH, "h2.mp4", "2025-01-02T00:00:00Z")});
  mount();
  const std::string row_before = row_text(0);
  host_.click(host_.get_text("Delete"));
  EXPECT_FALSE(fs::exists(abs("h1.mp4")));
  EXPECT_EQ(host_.find(".share-history"), nullptr);
  EXPECT_EQ(row_text(0), row_before);
}

TEST_F(ShareTest, PastRenderPublishButtonsOpenTheirDialogsForThatFile) {
  write_exports({record(kPastH, "h1.mp4", "2025-01-01T00:00:00Z"),
                 record(kPastH, "h2.mp4", "2025-01-02T00:00:00Z")});
  mount();
  // The single past row is h1.mp4, so a button acting on the current export would reveal h2.mp4
  // and fail the path check.
  auto* past = host_.get(".share-history-row");
  for (auto* b : rx::headless::query_all(past, "button"))
    if (rx::headless::text_content(b) == "Show in file manager") host_.click(b);
  ASSERT_EQ(platform_.revealed.size(), 1u);
  EXPECT_EQ(platform_.revealed[0], abs("h1.mp4"));
  // The row is looked up again after the click, so this loop does not depend on the earlier node
  // still being in the tree.
  for (auto* b : rx::headless::query_all(host_.get(".share-history-row"), "button"))
    if (rx::headless::text_content(b) == "Publish to X") host_.click(b);
  EXPECT_NE(host_.find(".publish-modal"), nullptr);
  host_.click(host_.get(".confirm-backdrop"));
  EXPECT_EQ(host_.find(".publish-modal"), nullptr);
}

}  // namespace
}  // namespace tv::share_test
