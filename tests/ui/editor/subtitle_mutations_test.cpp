// The word-level edits on a file in memory: which indices they touch, the
// times new and re-cut words get, and when a line goes away.
#include "ui/editor/subtitles/subtitle_mutations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tv {
namespace {

SubtitleWord w(std::uint64_t s, std::uint64_t e, std::string text = "x", bool hidden = false) {
  return {s, e, std::move(text), hidden};
}

// Lines of words named by their texts, for grouping checks.
std::vector<std::vector<std::string>> line_texts(const SubtitlesFile& f) {
  std::vector<std::vector<std::string>> out;
  for (const auto& l : f.lines) {
    out.emplace_back();
    for (const auto& x : l.words) out.back().push_back(x.text);
  }
  return out;
}

SubtitlesFile named(const std::vector<std::vector<std::string>>& lines) {
  SubtitlesFile f;
  std::uint64_t t = 0;
  for (const auto& l : lines) {
    f.lines.emplace_back();
    for (const auto& x : l) {
      f.lines.back().words.push_back(w(t, t + 100, x));
      t += 100;
    }
  }
  return f;
}

TEST(InsertWordAfter, TakesTheGapOrBorrowsFromTheNextWord) {
  const struct {
    SubtitleWord next;
    SubtitleWord want_new;
    SubtitleWord want_next;
  } cases[] = {
      {w(520, 900), w(500, 520, ""), w(520, 900)},  // a gap: the new word fills it
      {w(500, 900), w(500, 600, ""), w(600, 900)},  // touching: up to 100 ms borrowed
      {w(500, 540), w(500, 540, ""), w(540, 540)},  // a short next word is left with no length
      {w(450, 500), w(500, 500, ""), w(450, 500)},  // next ends at the gap: left as it is
      {w(300, 400), w(500, 500, ""), w(300, 400)},  // next ends before: never start after end
  };
  for (const auto& c : cases) {
    SubtitlesFile f;
    f.lines.push_back({{w(0, 500), c.next}});
    ASSERT_TRUE(insert_word_after(f, 0, 0));
    ASSERT_EQ(f.lines[0].words.size(), 3u);
    EXPECT_EQ(f.lines[0].words[1], c.want_new) << c.next.start_ms << ".." << c.next.end_ms;
    EXPECT_EQ(f.lines[0].words[2], c.want_next) << c.next.start_ms << ".." << c.next.end_ms;
    EXPECT_LE(f.lines[0].words[2].start_ms, f.lines[0].words[2].end_ms);
  }
}

TEST(InsertWordAfter, NothingBeforeTheFirstOrAfterTheLastWord) {
  SubtitlesFile f = named({{"a", "b"}});
  const SubtitlesFile before = f;
  EXPECT_FALSE(insert_word_after(f, 0, 1));
  EXPECT_FALSE(insert_word_after(f, 1, 0));
  EXPECT_EQ(f, before);
}

TEST(SplitWordTimes, SharesFollowCharacterCounts) {
  using Times = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  EXPECT_EQ(split_word_times(1000, 1600, {5, 5}), (Times{{1000, 1300}, {1300, 1600}}));
  EXPECT_EQ(split_word_times(0, 10, {1, 3}), (Times{{0, 2}, {2, 10}}));
  // A word without length still splits: each piece sits at its time.
  EXPECT_EQ(split_word_times(70, 70, {2, 2, 2}), (Times{{70, 70}, {70, 70}, {70, 70}}));
  // Each piece but the last gets at least 1 ms, never past the end.
  EXPECT_EQ(split_word_times(0, 2, {1, 100, 1}), (Times{{0, 1}, {1, 2}, {2, 2}}));
}

TEST(ApplyWordEdit, TrimsSplitsAndDropsOnlyEmptyNewWords) {
  SubtitlesFile f;
  f.lines.push_back({{w(0, 500, "one"), w(1000, 1600, "old", true), w(1700, 1800, "end")}});
  EXPECT_EQ(apply_word_edit(f, 0, 0, "  uno \n"), WordEditOutcome::Save);
  EXPECT_EQ(f.lines[0].words[0], w(0, 500, "uno"));

  // A tab or a line break separates like a blank; hidden travels to each piece.
  EXPECT_EQ(apply_word_edit(f, 0, 1, "hello\tworld"), WordEditOutcome::Save);
  EXPECT_EQ(f.lines[0].words, (std::vector<SubtitleWord>{w(0, 500, "uno"), w(1000, 1300, "hello", true),
                                                          w(1300, 1600, "world", true),
                                                          w(1700, 1800, "end")}));

  // Clearing a word that has text neither deletes it nor asks for a save.
  const SubtitlesFile before = f;
  EXPECT_EQ(apply_word_edit(f, 0, 3, "   "), WordEditOutcome::Skip);
  EXPECT_EQ(f, before);
  EXPECT_EQ(apply_word_edit(f, 4, 0, ""), WordEditOutcome::Skip);
}

TEST(ApplyWordEdit, AnEmptyNewWordGoesAndTakesItsLineWhenAlone) {
  SubtitlesFile f = named({{"a"}, {""}, {"b"}});
  EXPECT_EQ(apply_word_edit(f, 1, 0, " "), WordEditOutcome::Save);
  EXPECT_EQ(line_texts(f), (std::vector<std::vector<std::string>>{{"a"}, {"b"}}));
}

TEST(DeleteAndHide, LinesNeverStayEmpty) {
  SubtitlesFile f = named({{"a"}, {"b"}, {"c"}, {"d"}, {"e"}});
  delete_word(f, 2, 0);
  EXPECT_EQ(line_texts(f), (std::vector<std::vector<std::string>>{{"a"}, {"b"}, {"d"}, {"e"}}));
  delete_word(f, 9, 0);
  delete_word(f, 0, 9);
  EXPECT_EQ(f.lines.size(), 4u);

  SubtitlesFile g;
  g.lines.push_back({{w(0, 1, "a", true), w(1, 2, "b"), w(2, 3, "c", true)}});
  toggle_line_hidden(g, 0);
  for (const auto& x : g.lines[0].words) EXPECT_TRUE(x.hidden) << x.text;
  toggle_line_hidden(g, 0);
  for (const auto& x : g.lines[0].words) EXPECT_FALSE(x.hidden) << x.text;
  toggle_word_hidden(g, 0, 1);
  EXPECT_TRUE(g.lines[0].words[1].hidden);
}

TEST(MoveAndSplit, CarryTheWordsOnTheDraggedWordsSide) {
  using Lines = std::vector<std::vector<std::string>>;
  const Lines start = {{"l0"}, {"l1"}, {"l2"}, {"a", "b"}, {"c", "d", "e", "f", "g"}, {"h", "i"}};
  const struct {
    const char* what;
    bool split;
    std::size_t line, word, to;
    Lines want;
  } cases[] = {
      {"word 2 onto the line above", false, 4, 2, 3,
       {{"l0"}, {"l1"}, {"l2"}, {"a", "b", "c", "d", "e"}, {"f", "g"}, {"h", "i"}}},
      {"word 2 onto the line below", false, 4, 2, 5,
       {{"l0"}, {"l1"}, {"l2"}, {"a", "b"}, {"c", "d"}, {"e", "f", "g", "h", "i"}}},
      {"the last word up merges the line", false, 4, 4, 3,
       {{"l0"}, {"l1"}, {"l2"}, {"a", "b", "c", "d", "e", "f", "g"}, {"h", "i"}}},
      {"the first word down merges the line", false, 4, 0, 5,
       {{"l0"}, {"l1"}, {"l2"}, {"a", "b"}, {"c", "d", "e", "f", "g", "h", "i"}}},
      {"a line two away is no target", false, 4, 2, 2, start},
      {"a stale word index", false, 4, 9, 3, start},
      {"top half of its own row", true, 4, 2, 4,
       {{"l0"}, {"l1"}, {"l2"}, {"a", "b"}, {"c", "d", "e"}, {"f", "g"}, {"h", "i"}}},
      {"bottom half of its own row", true, 4, 2, 5,
       {{"l0"}, {"l1"}, {"l2"}, {"a", "b"}, {"c", "d"}, {"e", "f", "g"}, {"h", "i"}}},
      {"the first word down as a new line moves the whole line", true, 4, 0, 5, start},
      {"the last word up as a new line moves the whole line", true, 4, 4, 4, start},
      {"a slot away from the line", true, 4, 2, 3, start},
  };
  for (const auto& c : cases) {
    SubtitlesFile f = named(start);
    const SubtitlesFile before = f;
    if (c.split)
      split_to_new_line(f, c.line, c.word, c.to);
    else
      move_words(f, c.line, c.word, c.to);
    EXPECT_EQ(line_texts(f), c.want) << c.what;
    if (c.want == start) {
      EXPECT_EQ(f, before) << c.what << ": times kept";
    }
  }
}

}  // namespace
}  // namespace tv
