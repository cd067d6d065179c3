#include "language/topic_segments.h"

#include <gtest/gtest.h>

#include "language/c99.h"
#include "language/text_tiling.h"

namespace localbackend::language {
namespace {

// Three passages on unrelated subjects, six sentences each.
const char* const kPassages[] = {
    "Honey bees live in a hive with one queen. The worker bees collect nectar and pollen from "
    "flowers. Back in the hive the bees turn nectar into honey. A strong hive can hold sixty "
    "thousand bees in summer. The queen lays eggs in the wax cells of the comb. Beekeepers smoke "
    "the hive gently before they lift out a frame of honey.",
    "A volcano erupts when magma rises through the crust. Hot lava flows down the slopes of the "
    "volcano and cools into black rock. Ash from a big eruption can darken the sky for days. "
    "Scientists watch the volcano for small earthquakes before an eruption. Some volcanoes sleep "
    "for centuries between eruptions. The lava of an island volcano builds new land at the coast.",
    "Chess is played on a board of sixty four squares. Each player starts with sixteen pieces "
    "and moves one piece a turn. The king must be protected, since a checkmate ends the game. A "
    "knight jumps over other pieces in a hooked path. Strong players study chess openings and "
    "endgames for years. A chess clock limits the time each player may think about a move.",
};

std::string joined(const char* sep) {
  std::string text;
  for (const char* p : kPassages) text += std::string(p) + sep;
  return text;
}

std::vector<std::size_t> starts_of(const std::vector<TopicSegment>& segments) {
  std::vector<std::size_t> out;
  for (std::size_t i = 1; i < segments.size(); ++i) out.push_back(segments[i].first);
  return out;
}

TEST(TopicBoundaries, BothMethodsFindThePassageStarts) {
  const std::string text = joined(" ");
  const auto tokens = tokenize(text);
  const auto units = units_of(text, tokens);
  ASSERT_EQ(units.size(), 18u);
  const UnitTerms terms = unit_term_vectors(tokens, units);
  const std::vector<std::size_t> truth = {6, 12};
  EXPECT_EQ(topic_boundaries(terms, 0, SegmentMethod::c99), truth);
  EXPECT_EQ(topic_boundaries(terms, 3, SegmentMethod::c99), truth);
  EXPECT_EQ(topic_boundaries(terms, 3, SegmentMethod::text_tiling), truth);
  // Left to choose how many, TextTiling also takes some shallower dips.
  const auto tiled = topic_boundaries(terms, 0, SegmentMethod::text_tiling);
  for (std::size_t start : truth)
    EXPECT_NE(std::find(tiled.begin(), tiled.end(), start), tiled.end()) << start;
}

// Only cells near the diagonal are kept for long texts: the block sums over
// that band must still find the same blocks.
TEST(TopicBoundaries, ANarrowBandFindsTheSameBlocks) {
  const std::string text = joined(" ");
  const auto tokens = tokenize(text);
  const UnitTerms terms = unit_term_vectors(tokens, units_of(text, tokens));
  EXPECT_EQ(c99_boundaries(terms, 3, 7), (std::vector<std::size_t>{6, 12}));
  EXPECT_EQ(c99_boundaries(terms, 3, 1000), (std::vector<std::size_t>{6, 12}));
}

TEST(SegmentTopics, SpeechWithoutMarksIsCutNearThePassageStarts) {
  std::string text;
  for (char c : joined(" ")) {
    if (c == '.' || c == ',') continue;
    text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const auto tokens = tokenize(text);
  const auto units = units_of(text, tokens);
  const auto segments = segment_topics(text, tokens, units, 3);
  ASSERT_EQ(segments.size(), 3u);
  // Passage starts in words, and where each found segment starts.
  std::size_t words = 0;
  std::vector<std::size_t> passage_starts;
  for (const char* p : kPassages) {
    words += tokenize(p).size();
    passage_starts.push_back(words);
  }
  for (std::size_t i = 1; i < 3; ++i) {
    const std::size_t found = units[segments[i].first].first;
    const std::size_t truth = passage_starts[i - 1];
    EXPECT_LT(found > truth ? found - truth : truth - found, 20u) << "segment " << i;
  }
}

TEST(SegmentTopics, WithLongPausesTheBoundariesAreAtThem) {
  // A speaker who paused long between the subjects, and once inside the
  // first: a change of subject is read only at a pause, and a pause alone
  // is not one.
  std::string text = joined("\n\n");
  const std::size_t third = text.find("Back in the hive");
  text.replace(third - 1, 1, "\n\n");
  const auto tokens = tokenize(text);
  const auto units = units_of(text, tokens);
  EXPECT_EQ(starts_of(segment_topics(text, tokens, units)), (std::vector<std::size_t>{6, 12}));
  // Moved one sentence off the change of words: the pause wins.
  std::string late = joined(" ");
  const std::size_t second = late.find("Hot lava");
  late.replace(second - 1, 1, "\n\n");
  const auto late_tokens = tokenize(late);
  EXPECT_EQ(starts_of(segment_topics(late, late_tokens, units_of(late, late_tokens))),
            (std::vector<std::size_t>{7}));
}

TEST(SegmentTopics, CoversEveryUnitAndWeighsBoundaries) {
  const std::string text = joined(" ");
  const auto tokens = tokenize(text);
  const auto units = units_of(text, tokens);
  const auto segments = segment_topics(text, tokens, units);
  ASSERT_EQ(starts_of(segments), (std::vector<std::size_t>{6, 12}));
  EXPECT_EQ(segments.front().first, 0u);
  EXPECT_EQ(segments.back().last, units.size());
  EXPECT_EQ(segments[0].depth, 0.0);
  for (const auto& s : segments) {
    EXPECT_GE(s.depth, 0.0);
    EXPECT_LE(s.depth, 1.0);
    EXPECT_GT(s.cohesion, 0.0);
    EXPECT_LE(s.cohesion, 1.0);
  }
  EXPECT_GT(segments[1].depth, 0.5);
}

TEST(SegmentTopics, FewUnitsGiveAtMostOneSegmentEach) {
  struct Case {
    std::string text;
    std::size_t wanted, expected;
  };
  const Case cases[] = {
      {"", 3, 0},
      {"Just one sentence here.", 4, 1},
      {"Bees make honey. Lava is hot.", 5, 2},
      {"Bees make honey. Lava is hot. Chess has kings.", 1, 1},
  };
  for (const Case& c : cases) {
    const auto tokens = tokenize(c.text);
    const auto units = units_of(c.text, tokens);
    EXPECT_EQ(segment_topics(c.text, tokens, units, c.wanted).size(), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace localbackend::language

namespace localbackend::language {
namespace {

TEST(SegmentTopics, LongPausesDrawTheBoundariesBesideThem) {
  const std::string text = "One a. Two b.\n\nThree c. Four d. Five e.\n\nSix f. Seven g.";
  const auto tokens = tokenize(text);
  const auto units = units_of(text, tokens);
  ASSERT_EQ(units.size(), 7u);
  EXPECT_EQ(paragraph_starts(text, units),
            (std::vector<bool>{false, false, true, false, false, true, false}));
  const std::vector<bool> paragraph = paragraph_starts(text, units);
  const struct {
    std::vector<std::size_t> starts, snapped;
  } cases[] = {
      {{3}, {2}},        // one unit after a break: moved back to it
      {{4}, {5}},        // ties go back first, then forward
      {{2, 5}, {2, 5}},  // already there
      {{1}, {2}},
      {{3, 4}, {2, 5}},  // two near one break: the second takes the other
      {{2, 3}, {2, 5}},  // the break is taken: the next one within reach
      {{}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(snapped_to_paragraphs(c.starts, paragraph), c.snapped) << ::testing::PrintToString(c.starts);
  EXPECT_EQ(snapped_to_paragraphs({4}, paragraph, 0), (std::vector<std::size_t>{4}));
}

}  // namespace
}  // namespace localbackend::language
