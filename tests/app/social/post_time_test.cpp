// The display text of a post time: parsed with its offset, shown in the
// process zone (pinned here), and the fallback for what does not parse.

#include "app/social/post_time.h"

#include <gtest/gtest.h>

#include "support/zone_guard.h"

namespace tv {
namespace {

using testsupport::ZoneGuard;

TEST(PostTime, NormalisesOnlyTheLastOffset) {
  EXPECT_EQ(normalise_post_time("2025-03-07T14:05:00Z"), "2025-03-07T14:05:00+0000");
  EXPECT_EQ(normalise_post_time("2025-03-07T14:05:00+05:30"), "2025-03-07T14:05:00+0530");
  EXPECT_EQ(normalise_post_time("2025-03-07T14:05:00-04:00"), "2025-03-07T14:05:00-0400");
  EXPECT_EQ(normalise_post_time("2025-03-07T14:05+01:00"), "2025-03-07T14:05+0100");
  EXPECT_EQ(normalise_post_time("2025-03-07"), "2025-03-07");
  EXPECT_EQ(normalise_post_time(""), "");
}

TEST(PostTime, ShowsLocalTimeOrFallsBack) {
  ZoneGuard paris("Europe/Paris");
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"2025-03-07T14:05:00Z", "Fri 07 Mar · 15:05"},
      {"2025-03-07T14:05:00+0000", "Fri 07 Mar · 15:05"},
      {"2025-03-07T14:05:00+05:30", "Fri 07 Mar · 09:35"},
      {"2025-07-07T14:05:00Z", "Mon 07 Jul · 16:05"},  // summer time in force then
      {"2025-03-30T00:59:59Z", "Sun 30 Mar · 01:59"},
      {"2025-03-30T01:00:00Z", "Sun 30 Mar · 03:00"},
      {"2025-03-7T14:05:00Z", "Fri 07 Mar · 15:05"},  // a one-digit day reads
      {"2025-03-07T14:05+01:00", "2025-03-07 14:05"},  // no seconds
      {"2025-13-07T14:05:00Z", "2025-13-07 14:05"},    // month 13
      {"2025-03-07T14:05:00", "2025-03-07 14:05"},     // no offset
      {"99999-03-07T14:05:00Z", "99999-03-07 14:0"},
      {"", ""},
      {"soon", "soon"},
      {"ÄÖÜTäöüßéèêëT0123456789", "ÄÖÜ äöüßéèêë 012"},  // cut by characters
  };
  for (const auto& c : cases) EXPECT_EQ(format_post_time(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tv
