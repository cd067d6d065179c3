/*
 * Checks the functions that place and label the button for a transcript selection, and the one
 * that turns checked paragraphs into such a selection. No page is involved: the tests fill a
 * selection or a small transcript by hand and compare what comes back. Both routes end in the same
 * selection type, with inclusive word indexes.
 */
#include "ui/transcript/selection_actions.h"

#include <gtest/gtest.h>

#include <limits>

#include <fmt/format.h>

namespace tv {
namespace {

using base::json::Json;

TEST(FloatingButton, PlacedAboveOrBelowTheSelection) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float top, bottom, left, right, viewport;
    const char* left_px;
    const char* top_px;
  };
  // In the first row 500 pixels lie above the selection and 80 below, so the top is 500 - 44 = 456
  // and the left is the middle, (100 + 301) / 2 = 200.5. In the second 30 - 44 is negative and is
  // raised to 8. In the fourth 560 + 8 = 568 is cut to 600 - 44 = 556.
  const Case cases[] = {
      {500, 520, 100, 301, 600, "200.5", "456"},  // nearer the bottom: 44 above
      {30, 580, 0, 100, 600, "50", "8"},          // above, but never under 8
      {100, 120, 0, 100, 600, "50", "128"},       // nearer the top: 8 below
      {10, 560, 0, 100, 600, "50", "556"},        // below, but never past vh - 44
      {100, 120, 0, 100, 0, "50", "128"},         // no viewport height: 800
      {700, 720, 0, 100, 0, "50", "656"},
      {nan, nan, nan, 100, 600, "0", "556"},      // unmeasured box stays in view
  };
  for (const auto& c : cases) {
    TranscriptSelection s;
    s.bbox_top = c.top;
    s.bbox_bottom = c.bottom;
    s.bbox_left = c.left;
    s.bbox_right = c.right;
    s.viewport_h = c.viewport;
    EXPECT_EQ(floating_button_style(s),
              std::string("position: fixed; left: ") + c.left_px + "px; top: " + c.top_px +
                  "px; transform: translateX(-50%); z-index: 20;")
        << c.top << " " << c.bottom;
  }
}

TEST(FloatingButton, ShownForOrderedWordsWithText) {
  TranscriptSelection s;
  s.text = "a b c d e";
  s.start_word = 10;
  s.end_word = 14;
  EXPECT_TRUE(selection_is_clip(s));
  EXPECT_EQ(floating_button_label(s), "Create clip (5 words)");
  // Both ends are inclusive, so 10 to 14 is five words, while an end before the start holds none.
  s.end_word = 9;
  EXPECT_FALSE(selection_is_clip(s));
  s.end_word = 14;
  s.text.clear();
  EXPECT_FALSE(selection_is_clip(s));
  EXPECT_FALSE(selection_is_clip(std::nullopt));
}

TEST(CheckedParagraphs, OneClipFromFirstToLastChecked) {
  // Six paragraphs of two words each, except paragraph 3 which holds none.
  Json words = Json::array();
  Json paragraphs = Json::array();
  for (int p = 0; p < 6; ++p) {
    paragraphs.push_back({{"start", p * 100}, {"end", p * 100 + 100}});
    // The paragraph without words takes no indexes, so paragraph 2 holds words 4 and 5, paragraph
    // 4 holds 6 and 7, and paragraph 5 holds 8 and 9.
    if (p == 3) continue;
    for (int w = 0; w < 2; ++w)
      words.push_back({{"s", p * 100 + w * 10}, {"e", p * 100 + w * 10 + 5}, {"w", fmt::format("p{}w{}", p, w)}});
  }
  const auto doc = read_transcript_doc({{"words", words}, {"paragraphs", paragraphs}});
  using Checked = std::set<std::size_t>;

  // Paragraph 4 is not checked but lies between the two, so its words are part of the clip. The
  // end is that of the last word, 500 + 10 + 5 = 515, not the paragraph's 600.
  const auto two_to_five = checked_paragraphs_selection(doc, Checked{2, 5});
  ASSERT_TRUE(two_to_five);
  EXPECT_EQ(two_to_five->text, "p2w0 p2w1 p4w0 p4w1 p5w0 p5w1");
  EXPECT_EQ(two_to_five->start_word, 4);
  EXPECT_EQ(two_to_five->end_word, 9);
  EXPECT_EQ(two_to_five->start_ms, 200);
  EXPECT_EQ(two_to_five->end_ms, 515);
  EXPECT_EQ(two_to_five->bbox_top, 0);
  EXPECT_EQ(two_to_five->viewport_h, 0);

  // A paragraph without words, no paragraph, and indexes past the last one give no selection. For
  // 2 and 6 the valid first paragraph does not save it.
  for (const auto& none : {Checked{3}, Checked{}, Checked{2, 6}, Checked{9}})
    EXPECT_FALSE(checked_paragraphs_selection(doc, none)) << none.size();
  EXPECT_EQ(paragraphs_button_label(1), "Create clip from 1 paragraph");
  EXPECT_EQ(paragraphs_button_label(2), "Create clip from 2 paragraphs");
}

}  // namespace
}  // namespace tv
