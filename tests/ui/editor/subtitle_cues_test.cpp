// The step's view of a clip's subtitles: the cues of the clip window, the
// language files beside the original, and the re-wrap by width.
#include "ui/editor/subtitles/subtitle_cues.h"

#include <gtest/gtest.h>

#include "subtitle_fixture.h"

namespace tv {
namespace {

using subtitle_test::kClip;
using subtitle_test::kVideo;
using subtitle_test::Lines;
using subtitle_test::texts;

// Lays the words end to end, 100 ms each, with the clock running on across lines: {{"a", "b"}}
// gives a 0 to 100 and b 100 to 200. Words are hidden by their text, so a repeated text is hidden
// wherever it occurs.
SubtitlesFile lines_hiding(const Lines& lines, const std::vector<std::string>& hidden = {}) {
  SubtitlesFile f;
  f.version = 3;
  std::uint64_t t = 0;
  for (const auto& l : lines) {
    f.lines.emplace_back();
    for (const auto& x : l) {
      const bool h = std::find(hidden.begin(), hidden.end(), x) != hidden.end();
      f.lines.back().words.push_back({t, t + 100, x, h});
      t += 100;
    }
  }
  return f;
}

// Turns break points into line lengths, which are easier to read in a table. A break is the index
// of the first word of a new line, so six words with a break at 4 give {4, 2}; the last line has
// no break after it and is added at the end.
std::vector<std::size_t> line_sizes(const std::vector<std::string>& words, std::size_t width) {
  const auto breaks = rewrap_break_points(words, width);
  std::vector<std::size_t> sizes;
  std::size_t from = 0;
  for (std::size_t b : breaks) {
    sizes.push_back(b - from);
    from = b;
  }
  sizes.push_back(words.size() - from);
  return sizes;
}

TEST(RewrapBreakPoints, WidthCommasAndSentences) {
  using Sizes = std::vector<std::size_t>;
  // Widths count the spaces between words. In the first case four words take 18 characters and the
  // fifth would make 23, over 20. In the second, "ee" overflows at 21, so the line is cut back to
  // the comma after the first word; the next line then holds four words in 15.
  const struct {
    const char* what;
    std::vector<std::string> words;
    std::size_t width;
    Sizes want;
  } cases[] = {
      {"fills up to the width", {"aaa", "bbb", "ccccc", "dddd", "eeee", "fff"}, 20, {4, 2}},
      {"cuts after the last inner comma",
       {"aaaa,", "b", "ccccc", "dddd", "ee", "ffffff", "gg"}, 20, {1, 4, 2}},
      {"the comma word just before the overflow breaks at the overflow",
       {"aaaa", "bbbb", "ccccc,", "dddddddd"}, 20, {3, 1}},
      {"a comma before a closing quote still counts",
       {"aaaa,\u201d", "b", "ccccc", "dddd", "ee", "ffffff", "gg"}, 20, {1, 4, 2}},
      {"every sentence starts a line", {"Hi.", "Yes."}, 50, {1, 1}},
      {"a word longer than the width stands alone", {"ab", "abcdefghijklmnop", "cd"}, 10, {1, 1, 1}},
      {"a line exactly as long as the width stays", {"aaaa", "bbbb"}, 9, {2}},
  };
  for (const auto& c : cases) EXPECT_EQ(line_sizes(c.words, c.width), c.want) << c.what;
}

TEST(RewrapByChars, HiddenWordsStayWithTheVisibleWordBefore) {
  // "h1" leads the file, "h2" sits at a forced break (after a sentence end):
  // it stays on the first line, not with the next visible word.
  const SubtitlesFile f = lines_hiding({{"h1", "One."}, {"h2", "Two", "three."}}, {"h1", "h2"});
  const SubtitlesFile out = rewrap_by_chars(f, 20);
  // h1 has no visible word before it and so opens the first line. h2 moves up from the second line
  // to join One., the visible word it follows.
  EXPECT_EQ(texts(out), (Lines{{"h1", "One.", "h2"}, {"Two", "three."}}));
  EXPECT_EQ(out.version, 3u);
  // Words keep their times and flags; only the grouping changes.
  EXPECT_EQ(out.lines[0].words[2], f.lines[1].words[0]);
}

TEST(RewrapByChars, FewerThanTwoVisibleWordsKeepTheGrouping) {
  // With a single visible word there is nothing to wrap, so the file comes back unchanged,
  // including the line that holds hidden words alone.
  const SubtitlesFile f = lines_hiding({{"a"}, {"b", "c"}}, {"b", "c"});
  EXPECT_EQ(rewrap_by_chars(f, 20), f);
}

TEST(ClipCues, FollowTheWindowAndCountHiddenWords) {
  SubtitlesFile f;
  f.lines.push_back({{{0, 1000, "before", false}}});                              // ends at the start
  f.lines.push_back({{{900, 1100, "a", false}, {1100, 1200, "b", true}}});        // straddles the start
  f.lines.push_back({});                                                          // never a cue
  f.lines.push_back({{{1900, 2100, "c", false}}});                                // straddles the end
  f.lines.push_back({{{2000, 2500, "after", false}}});                            // starts at the end
  Clip clip;
  // The clip's own range would take in all the lines. The narrower range in the parameters has to
  // win, or the counts below would be higher.
  clip.start_ms = 0;
  clip.end_ms = 99999;
  ClipParameters params;
  params.start_ms = 1000;
  params.end_ms = 2000;
  const ClipWindow window = clip_window(clip, params);
  // A line is a cue when it overlaps the window. Touching is not enough: the line ending at 1000
  // and the one starting at 2000 stay out. The indices are those of the file, hence 1 and 3.
  EXPECT_EQ(cue_indices(f, window), (std::vector<std::size_t>{1, 3}));
  const auto counts = count_cue_words(f, window);
  // a and c are visible; the hidden b raises the total to 3.
  EXPECT_EQ(counts.visible, 2u);
  EXPECT_EQ(counts.total, 3u);
  // Without a range in the parameters the clip's own one applies, and the four lines with words
  // count. The empty line is still left out.
  EXPECT_EQ(cue_indices(f, clip_window(clip, ClipParameters{})).size(), 4u);
}

TEST(WordAt, ClosedAtTheStartOpenAtTheEnd) {
  const SubtitlesFile f = lines_hiding({{"a", "b"}});
  // At 100 the first word has ended and the second begins, so the shared instant belongs to the
  // second. At 200, the end of the last word, there is no word.
  EXPECT_EQ(word_at(f, 100)->word, 1u);
  EXPECT_EQ(word_at(f, 99)->word, 0u);
  EXPECT_FALSE(word_at(f, 200));
}

TEST(ParseUnsignedText, DigitsWithAnOptionalPlus) {
  EXPECT_EQ(parse_unsigned_text("+35"), 35u);
  // A leading zero does not switch to octal, where 018 would not be a number.
  EXPECT_EQ(parse_unsigned_text("018"), 18u);
  // The twenty nines exceed the largest 64-bit value and must be refused, not wrapped round.
  for (const char* bad : {"", "+", "-3", "3.5", " 3", "1e3", "99999999999999999999"})
    EXPECT_FALSE(parse_unsigned_text(bad)) << bad;
}

class SubtitleLanguages : public subtitle_test::EditorTest {};

TEST_F(SubtitleLanguages, AnySubtitlesDashFileCountsInByteOrder) {
  EXPECT_TRUE(list_subtitle_languages(kVideo, kClip).empty());  // no folder yet
  std::filesystem::create_directories(clip_folder());
  // The names are written out of order, to show that the result is sorted. Left out are the
  // original without a dash, an empty code, another extension, an unrelated file and a name that
  // is not valid UTF-8.
  for (const char* name : {"subtitles.json", "subtitles-fr.json", "subtitles-es.json",
                           "subtitles-pt-BR.json", "subtitles-.json", "subtitles-de.txt", "params.json",
                           "subtitles-\xff.json"})
    testsupport::write_text(clip_folder() / name, "{}");
  EXPECT_EQ(list_subtitle_languages(kVideo, kClip),
            (std::vector<std::string>{"es", "fr", "pt-BR"}));
  EXPECT_EQ(language_label(std::nullopt), "Original");
  EXPECT_EQ(language_label(std::string("es")), "Spanish (es)");
  // A code without a known language name stands in for the name, so it appears twice in the label.
  EXPECT_EQ(language_label(std::string("pt-BR")), "pt-BR (pt-BR)");
}

}  // namespace
}  // namespace tv
