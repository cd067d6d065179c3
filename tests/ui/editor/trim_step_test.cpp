/*
 * Checks the choice of which part of a video a clip covers, first as plain arithmetic on word
 * timings and then through the editor page. The arithmetic tests run tables of cases through the
 * functions that pick the words to draw, place a word against the range, size the bar and read a
 * commit message. The page tests write the transcript and records to disk, open the editor, then
 * read the markup or send a message in place of the page's script and compare the files. What the
 * first drawing should show has to be written before the editor opens.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "ui/editor/editor_fixture.h"
#include "ui/editor/trim/trim_bridge.h"
#include "ui/editor/trim/trim_maths.h"
#include "ui/widgets/formatting.h"

namespace tv::testing {
namespace {

using base::json::Json;

// Word i runs from i * 1000 to i * 1000 + 900 ms, so a word's number can be read off its start and
// a 100 ms gap separates neighbours. Word 121, for instance, is 121000 to 121900.
std::vector<SourceWord> second_words(std::size_t n) {
  std::vector<SourceWord> out;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back({"w", static_cast<std::int64_t>(i) * 1000, static_cast<std::int64_t>(i) * 1000 + 900, i});
  return out;
}

TEST(TrimMaths, StripWindowAndEllipses) {
  const auto words = second_words(400);
  struct Case {
    std::int64_t start, end;
    std::size_t from, to;
    bool has_inside, before, after;
  };
  // The strip reaches 120 words to either side of the words inside, cut off at the transcript's
  // ends. Words 100 to 102 give 100 - 120, held at 0, up to 102 + 120 = 222. In the third case the
  // range lies within word 5 (5000 to 5900), so no word counts as inside.
  const Case cases[] = {
      // First word inside is 100: from word 0, no leading ellipsis.
      {100'000, 102'900, 0, 222, true, false, true},
      // First word inside is 121: word 1 on, behind an ellipsis.
      {121'000, 121'900, 1, 241, true, true, true},
      // No whole word inside: the first 121 words, no edges.
      {5'100, 5'800, 0, 120, false, false, true},
      // The end of the transcript: no trailing ellipsis.
      {390'000, 399'900, 270, 399, true, true, false},
  };
  for (const auto& c : cases) {
    const TrimStrip s = trim_strip(words, c.start, c.end);
    EXPECT_EQ(s.from, c.from) << c.start;
    EXPECT_EQ(s.to, c.to) << c.start;
    EXPECT_EQ(s.has_inside, c.has_inside) << c.start;
    EXPECT_EQ(s.ellipsis_before, c.before) << c.start;
    EXPECT_EQ(s.ellipsis_after, c.after) << c.start;
  }
  EXPECT_TRUE(trim_strip({}, 0, 1000).empty);
}

TEST(TrimMaths, WordPlaces) {
  EXPECT_EQ(classify_word(999, 1500, 1000, 2000), WordPlace::OutBefore);
  // Starting before wins over ending after.
  EXPECT_EQ(classify_word(500, 2500, 1000, 2000), WordPlace::OutBefore);
  // One millisecond past the end is enough to put a word outside, while a word that touches both
  // limits exactly is still in.
  EXPECT_EQ(classify_word(1500, 2001, 1000, 2000), WordPlace::OutAfter);
  EXPECT_EQ(classify_word(1000, 2000, 1000, 2000), WordPlace::In);
}

// Part seconds are dropped, not rounded: 3599999 ms stays at 59:59. The hour appears only from
// 3600000 ms on, and a negative length reads as zero.
TEST(TrimMaths, LengthTexts) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {3'599'999, "59:59"}, {3'600'000, "1:00:00"}, {61'000, "1:01"}, {125'400, "2:05"},
      {3'723'000, "1:02:03"}, {-5, "0:00"},
  };
  for (const auto& [len, want] : cases) EXPECT_EQ(format_duration_ms(len), want) << len;
}

TEST(TrimMaths, BarSpansAThirdEachSideWithinTheTranscript) {
  std::vector<SourceWord> words{{"a", 0, 10}, {"z", 59'000, 60'000}};
  struct Case {
    std::int64_t start, end, lo, hi;
    double left, right;
  };
  // The pad is a third of the clip's length, and the percentages are the shares of the bar left
  // and right of the clip. For 10000 to 13000 the pad is 1000, the bar runs 9000 to 14000, and
  // 1000 / 5000 is 20 percent each side. In the third case the transcript ends at 60000, but the
  // clip's own end pushes the bar to 61000, leaving 1000 / 4000 on the left and nothing on the
  // right.
  const Case cases[] = {
      {10'000, 13'000, 9'000, 14'000, 20.0, 20.0},
      // Near the transcript's start the pad stops at its first word.
      {300, 3'300, 0, 4'300, 300.0 / 4300 * 100, 1000.0 / 4300 * 100},
      // A clip reaching past the transcript still lies inside the bar.
      {58'000, 61'000, 57'000, 61'000, 25.0, 0.0},
      // One millisecond: no pad, span of one.
      {5'000, 5'001, 5'000, 5'001, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    const TrimBar b = trim_bar(words, c.start, c.end);
    EXPECT_EQ(b.lo, c.lo) << c.start;
    EXPECT_EQ(b.hi, c.hi) << c.start;
    EXPECT_DOUBLE_EQ(b.left_pct, c.left) << c.start;
    EXPECT_DOUBLE_EQ(b.right_pct, c.right) << c.start;
  }
  // With no words there is no transcript to pad into, so the bar is exactly the clip.
  const TrimBar none = trim_bar({}, 3'000, 6'000);
  EXPECT_EQ(none.lo, 3'000);
  EXPECT_EQ(none.hi, 6'000);
}

// Both times must be whole JSON numbers with 0 <= start < end, and the kind must match exactly;
// otherwise the whole message is dropped and nothing is repaired. The largest unsigned 64-bit
// value is among the cases because it does not fit the signed type the times are kept in.
TEST(TrimCommitMessage, OnlyAWholeForwardRangeCommits) {
  const std::pair<const char*, std::optional<TrimCommit>> cases[] = {
      {R"({"kind":"trim_commit","start_ms":1000,"end_ms":5000})", TrimCommit{1000, 5000}},
      {R"({"kind":"trim_commit","start_ms":0,"end_ms":1})", TrimCommit{0, 1}},
      {R"({"kind":"trim_commit","start_ms":1000})", std::nullopt},
      {R"({"kind":"trim_commit","start_ms":1000,"end_ms":5000.5})", std::nullopt},
      {R"({"kind":"trim_commit","start_ms":"1000","end_ms":5000})", std::nullopt},
      {R"({"kind":"trim_commit","start_ms":5000,"end_ms":5000})", std::nullopt},
      {R"({"kind":"trim_commit","start_ms":6000,"end_ms":5000})", std::nullopt},
      {R"({"kind":"trim_commit","start_ms":-1,"end_ms":5000})", std::nullopt},
      {R"({"kind":"trim_commit","start_ms":0,"end_ms":18446744073709551615})", std::nullopt},
      {R"({"kind":"trim_comit","start_ms":0,"end_ms":10})", std::nullopt},
      {R"(["trim_commit",0,10])", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(read_trim_commit(Json::parse(text)), want) << text;
}

class TrimStepTest : public EditorFixture {};

TEST_F(TrimStepTest, StripAndBarDrawTheCommittedRange) {
  write_transcript(20);
  ClipParameters p = default_clip_params();
  p.start_ms = 3000;
  p.end_ms = 5900;  // words 3, 4 and 5
  write_params(p);
  open_editor();
  EXPECT_EQ(text(".trim-header-label"), "Clip duration");
  EXPECT_EQ(text(".trim-header-value"), "0:02");
  auto words = host_.find_all(".trim-words .trim-word");
  ASSERT_EQ(words.size(), 20u);
  EXPECT_EQ(*words[2]->attr("class"), "trim-word out before");
  EXPECT_EQ(*words[3]->attr("class"), "trim-word in start-edge");
  EXPECT_EQ(*words[5]->attr("class"), "trim-word in end-edge");
  EXPECT_EQ(*words[6]->attr("class"), "trim-word out after");
  EXPECT_EQ(*words[3]->attr("data-start-ms"), "3000");
  EXPECT_EQ(rx::headless::text_content(words[3]), "w3 ");
  EXPECT_NE(host_.find(".trim-word.start-edge .trim-caret.start"), nullptr);
  EXPECT_NE(host_.find(".trim-word.end-edge .trim-caret.end"), nullptr);
  // The length is 2900 ms, so the pad is 966 after whole division: 3000 - 966 = 2034 and 5900 +
  // 966 = 6866.
  EXPECT_EQ(*host_.get(".trim-bar")->attr("data-lo-ms"), "2034");
  EXPECT_EQ(*host_.get(".trim-bar")->attr("data-hi-ms"), "6866");
}

// The header shows what the export lasts: pauses of half a second or more
// between shown words (a hidden word is a pause) and the outro count.
TEST_F(TrimStepTest, DurationIsTheExportsLength) {
  write_transcript(20);
  SubtitlesFile subs;
  // The hidden w5 joins the gap after w4, so the pause runs from 4900 to 9000. The 100 ms between
  // w3 and w4 is too short to be cut.
  subs.lines = {{{{3000, 3900, "w3"}, {4000, 4900, "w4"}, {5000, 5900, "w5", true}}},
                {{{9000, 9900, "w9"}}}};
  write_subtitles(subs);
  struct Case {
    bool skip, outro;
    const char* shown;
  };
  // With pauses skipped the kept parts last 2000 + 1100 = 3100 ms, shown as 0:03; without skipping
  // it is the full 12000 - 3000 = 9000 ms.
  const Case cases[] = {
      {true, false, "0:03"},  // [3000, 5000) and [8900, 10000)
      {false, false, "0:09"},
      {true, true, "0:04"},
  };
  for (const auto& c : cases) {
    ClipParameters p = default_clip_params();
    p.start_ms = 3000;
    p.end_ms = 12000;
    p.skip_silences = c.skip;
    p.outro.enabled = c.outro;
    write_params(p);
    open_editor();
    EXPECT_EQ(text(".trim-header-value"), c.shown) << c.skip << c.outro;
  }
}

TEST_F(TrimStepTest, CommitStoresTheRangeAndKeepsATitleWrittenMeanwhile) {
  write_transcript(20);
  open_editor();
  const int trim = eval_with("__tessarvoldeTrimDrag");
  // A title job renames the clip on disk after the editor read it.
  ASSERT_TRUE(save_clip_title(kVideoUuid, kClipUuid, "Named elsewhere").ok());

  host_.eval_send(trim, Json{{"kind", "trim_commit"}, {"start_ms", 2000}, {"end_ms", 4900}});
  // The page is settled and read again until the commit shows. The length alone would not identify
  // the range, since it is cut to whole seconds, so the start edge is checked too; find comes
  // before get so that a missing edge only means another try.
  ASSERT_TRUE(poll_until([&] {
    host_.settle();
    return text(".trim-header-value") == "0:02" && host_.find(".trim-word.start-edge") != nullptr &&
           *host_.get(".trim-word.start-edge")->attr("data-start-ms") == "2000";
  }));
  const ClipParameters stored = read_clip_params(kVideoUuid, kClipUuid);
  EXPECT_EQ(stored.start_ms, 2000);
  EXPECT_EQ(stored.end_ms, 4900);
  // The range is kept in two records, and both must move together. The title proves that the
  // clip's record was not overwritten with the copy the editor read on opening.
  const Clip on_disk = clip_on_disk();
  EXPECT_EQ(on_disk.start_ms, 2000);
  EXPECT_EQ(on_disk.end_ms, 4900);
  EXPECT_EQ(on_disk.title, std::optional<std::string>("Named elsewhere"));
  // The subtitles were rebuilt for the new window: words 2, 3 and 4.
  const auto subs = read_subtitles_file(kVideoUuid, kClipUuid, std::nullopt);
  ASSERT_TRUE(subs);
  std::vector<std::string> texts;
  for (const auto& line : subs->lines)
    for (const auto& w : line.words) texts.push_back(w.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"w2", "w3", "w4"}));
}

TEST_F(TrimStepTest, DamagedCommitsChangeNothing) {
  write_transcript(20);
  ClipParameters p = default_clip_params();
  write_params(p);
  open_editor();
  const std::string params_before = testsupport::read_text(clip_folder() / "params.json");
  const std::string clip_before = testsupport::read_text(clip_folder() / "clip.json");
  const int trim = eval_with("__tessarvoldeTrimDrag");
  for (const Json& bad : {Json{{"kind", "trim_commit"}, {"start_ms", 2000}},
                          Json{{"kind", "trim_commit"}, {"start_ms", 5000}, {"end_ms", 2000}},
                          Json{{"kind", "trim_commit"}, {"start_ms", 0.5}, {"end_ms", 2000}}, Json("trim_commit")})
    host_.eval_send(trim, bad);
  host_.settle();
  // Waits for pending writes before comparing; otherwise a wrongly accepted commit could reach the
  // disk after the files were read and go unnoticed.
  wait_for_record_writes(clip_folder());
  EXPECT_EQ(testsupport::read_text(clip_folder() / "params.json"), params_before);
  EXPECT_EQ(testsupport::read_text(clip_folder() / "clip.json"), clip_before);
}

}  // namespace
}  // namespace tv::testing
