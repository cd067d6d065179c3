/*
 * Checks the decision whether two playback times show the same caption picture. Small JSON
 * documents are parsed and reduced to marks, then same_caption compares two times against them.
 * Times match when neither a change of words nor a running animation separates them, and data that
 * cannot be understood makes times differ.
 */
#include <gtest/gtest.h>

#include <string>

#include "native_player/reconcile/caption_marks.h"

namespace tv::player {
namespace {

// Two lines: words at 1000-1300 and 1300-1600, a pause too long to bridge,
// then one at 3000-3400; `subtitle` and `extra` complete the data.
CaptionMarks marks_of(const std::string& subtitle, const std::string& extra = "",
                      const std::string& first_hidden = "false") {
  // The pieces are pasted in as raw JSON. `subtitle` must be a complete value, `first_hidden` a
  // bare true or false, and `extra` must bring its own leading comma because it follows the closed
  // `subs` object.
  const std::string text = R"({"subtitle":)" + subtitle + R"(,"subs":{"lines":[)" +
                           R"({"words":[{"start_ms":1000,"end_ms":1300,"hidden":)" + first_hidden + "}," +
                           R"({"start_ms":1300,"end_ms":1600}]},)" +
                           R"({"words":[{"start_ms":3000,"end_ms":3400}]}]})" + extra + "}";
  auto parsed = base::json::parse(text);
  // This check doesn't stop the test: on a parse failure the helper goes on to return empty marks.
  EXPECT_TRUE(parsed) << text;
  return parsed ? caption_marks(*parsed) : CaptionMarks{};
}

TEST(CaptionMarks, TwoTimesShowTheSameCaptionOnlyWithNoMarkOrMotionBetween) {
  const std::string plain = R"({"enabled":true,"line_entrance":"none","style":"plain"})";
  const std::string pop = R"({"enabled":true,"line_entrance":"pop"})";
  const std::string bounce = R"({"enabled":true,"style":"bouncing"})";
  const std::string off = R"({"enabled":false,"line_entrance":"pop"})";
  const std::string outro = R"(,"clip_end_ms":5000,"outro":{"enabled":true,"duration_ms":2000})";
  struct Case {
    const char* name;
    CaptionMarks marks;
    std::int64_t a, b;
    bool same;
  };
  // Words start at 1000, 1300 and 3000, so 1250 and 1350 differ while 1050 and 1250 don't. A line
  // still shows at its end time, 1600, and is gone at 1601. Animations count from their start: the
  // entrance from 1000 has settled by 1350, the bounce from 1300 by 1480. The end card follows the
  // clip's end at 5000, so 5100 and 5200 both fall within its 2000 ms.
  const Case cases[] = {
      {"inside a word", marks_of(plain), 1050, 1250, true},
      {"across a word's start", marks_of(plain), 1250, 1350, false},
      {"at the line's last moment and after it", marks_of(plain), 1600, 1601, false},
      {"in the pause between lines", marks_of(plain), 1700, 2900, true},
      {"a seek back across the next line", marks_of(plain), 3100, 2900, false},
      {"a line entering moves each time", marks_of(pop), 1050, 1100, false},
      {"after the entrance the line stands", marks_of(pop), 1350, 1500, true},
      {"a bounce moves the new word", marks_of(bounce), 1310, 1400, false},
      {"after the bounce the word stands", marks_of(bounce), 1480, 1550, true},
      {"captions off", marks_of(off), 1050, 1350, true},
      {"the end card moves", marks_of(plain, outro), 5100, 5200, false},
      {"before the end card", marks_of(plain, outro), 4000, 4500, true},
      {"the timing readout shows every time", marks_of(plain, R"(,"debug_timing":true)"), 1700, 1710, false},
      // The entrance starts at the first shown word, not a hidden one.
      {"before a hidden word's line shows", marks_of(pop, "", "true"), 1050, 1100, true},
      {"a hidden word's line entering", marks_of(pop, "", "true"), 1310, 1400, false},
      {"an unknown entrance moves", marks_of(R"({"enabled":true,"line_entrance":"spin"})"), 3100, 3200, false},
  };
  // The two times may come in either order, as the backward seek from 3100 to 2900 shows.
  for (const Case& c : cases) EXPECT_EQ(same_caption(c.marks, c.a, c.b), c.same) << c.name;
}

// Both texts are valid JSON with the wrong shape, an array at the root and a string for a start
// time, so parsing succeeds and it is caption_marks that has to cope. Calling the times different
// is the cautious answer, since a caller can then never mistake a changed caption for an unchanged
// one.
TEST(CaptionMarks, DataThePageCannotReadMakesEveryTimeCount) {
  for (const char* text : {R"([1])", R"({"subtitle":{"enabled":true},"subs":{"lines":[{"words":[{"start_ms":"x"}]}]}})"}) {
    auto parsed = base::json::parse(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_FALSE(same_caption(caption_marks(*parsed), 100, 200)) << text;
  }
  // No data: the page draws nothing, whatever the time.
  EXPECT_TRUE(same_caption(caption_marks(base::json::Json()), 100, 5000));
}

}  // namespace
}  // namespace tv::player
