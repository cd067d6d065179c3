/*
 * Checks the parsing of bulleted text into items and timed chapters, and the counting of text
 * length against a limit. The tests are tables run through plain function calls, with no shared
 * state or files. Chapter lines use the same dash bullets as plain items, and the length texts
 * print a count of Unicode scalar values.
 */
#include "media/video_metadata/metadata_lists.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

using Items = std::vector<std::string>;

// A bullet is a dash in the first column followed by a space, so indented, starred and unspaced
// lines yield nothing. Trailing blanks and carriage returns are cut, and an item left empty is
// dropped.
TEST(MetadataLists, BulletItems) {
  const std::pair<std::string, Items> cases[] = {
      {"- Title", {"Title"}},
      {"-Title", {}},
      {"  - Title", {}},
      {"* Title", {}},
      {"- ", {}},
      {"-", {}},
      {"- Title   ", {"Title"}},
      {"- Title\r", {"Title"}},
      {"- One\r\n- Two\r\n", {"One", "Two"}},
      {"intro\n- A\n\n-   \n- B", {"A", "B"}},
      {"", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(bullet_items(text), expected) << text;
}

TEST(MetadataLists, ChapterEntries) {
  using Entries = std::vector<ChapterEntry>;
  // The first field has no upper bound and later ones may pass 59: 1:75 is 60 + 75 = 135 seconds.
  // The label keeps its spelling, even a plus sign. A lone separator gives an empty title, but a
  // time with nothing after it is no entry.
  const std::pair<std::string, Entries> cases[] = {
      {"- 0:00 Intro", {{"0:00", 0, "Intro"}}},
      {"- 1:02:03 \u2014 Deep dive", {{"1:02:03", 3723, "Deep dive"}}},
      {"- 1:05 - Intro", {{"1:05", 65, "Intro"}}},
      {"- +1:05 Start", {{"+1:05", 65, "Start"}}},
      {"- 1:75 Odd", {{"1:75", 135, "Odd"}}},
      {"- 90:00 Long", {{"90:00", 5400, "Long"}}},
      {"- 0:00 -", {{"0:00", 0, ""}}},
      {"- 5 Intro", {}},
      {"- 1:2:3:4 X", {}},
      {"- -1:00 X", {}},
      {"- :30 X", {}},
      {"- a:00 X", {}},
      {"- 12:34", {}},
      {"- 12:34   ", {}},
      {"- 1:+-5 X", {}},
      // 1 193 046 hours is past 2^32 seconds: dropped, not wrapped.
      {"- 1193046:28:15 Fits", {{"1193046:28:15", 4294967295u, "Fits"}}},
      {"- 1193046:28:16 Over", {}},
      {"- 4294967296:00 Over", {}},
      {"- 0:00 A\r\n- 1:00 B\r\n", {{"0:00", 0, "A"}, {"1:00", 60, "B"}}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(chapter_entries(text), expected) << text;
}

TEST(MetadataLists, LimitCountsScalarValues) {
  struct Case {
    std::string text;
    std::uint32_t limit;
    bool over;
  };
  // Three emoji and two joiners make 5, although the string takes 18 bytes in UTF-8, so counting
  // bytes would fail the first of its two rows.
  const std::string joined_family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // 5 scalars
  const Case cases[] = {
      {std::string(70, 'x'), 70, false},
      {std::string(71, 'x'), 70, true},
      {std::string(350, 'x'), 350, false},
      {std::string(351, 'x'), 350, true},
      {"\u00e9", 1, false},    // precomposed: one
      {"e\u0301", 1, true},    // combining accent: two
      {joined_family, 5, false},
      {joined_family, 4, true},
  };
  for (const auto& c : cases) EXPECT_EQ(over_limit(c.text, c.limit), c.over) << c.text << " / " << c.limit;
}

// The suffix appears only above the limit, and its wording differs between summary and title.
TEST(MetadataLists, LengthTexts) {
  EXPECT_EQ(summary_length_text(std::string(350, 'x'), 350), "350 characters");
  EXPECT_EQ(summary_length_text(std::string(351, 'x'), 350), "351 characters \u00b7 over cap");
  EXPECT_EQ(title_length_text(std::string(70, 'x'), 70), "70 characters");
  EXPECT_EQ(title_length_text(std::string(71, 'x'), 70), "71 characters \u00b7 over");
  EXPECT_EQ(title_length_text("e\u0301", 70), "2 characters");
}

}  // namespace
}  // namespace tv
