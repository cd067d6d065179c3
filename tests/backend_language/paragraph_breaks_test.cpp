/*
 * Builds synthetic speech from a list of pauses and checks after which sentences a new paragraph
 * starts. `talk` lays the words on a millisecond clock, `paragraph_breaks` flags words, and
 * `breaks_after` turns those flags back into sentence indexes, so a table can set pauses beside
 * expected sentences. Both helpers rely on sentences of exactly two words.
 */
#include "language/paragraph_breaks.h"

#include <gtest/gtest.h>

namespace localbackend::language {
namespace {

// Sentences of two 300 ms words; `pauses[k]` follows sentence k. Returns
// the words and their end flags.
struct Talk {
  std::vector<SpokenWord> words;
  std::vector<bool> ends;
};

Talk talk(const std::vector<std::int64_t>& pauses) {
  Talk t;
  std::int64_t at = 0;
  for (std::size_t k = 0; k <= pauses.size(); ++k) {
    for (int w = 0; w < 2; ++w) {
      t.words.push_back({"word", at, at + 300});
      t.ends.push_back(w == 1);
      at += 300;
    }
    if (k < pauses.size()) at += pauses[k];
  }
  return t;
}

// The sentences (by index) a paragraph starts after.
std::vector<std::size_t> breaks_after(const Talk& t) {
  const std::vector<bool> breaks = paragraph_breaks(t.words, t.ends);
  std::vector<std::size_t> out;
  // A set flag marks a paragraph's first word: word 6 opens sentence 3, so 6 / 2 - 1 gives 2, the
  // sentence before it. A flag on word 0 would wrap to a huge index and fail the comparison.
  for (std::size_t i = 0; i < breaks.size(); ++i)
    if (breaks[i]) out.push_back(i / 2 - 1);
  return out;
}

TEST(ParagraphBreaks, ALongPauseIsLongForThisSpeaker) {
  const struct {
    const char* what;
    std::vector<std::int64_t> pauses;
    std::vector<std::size_t> after;
  } cases[] = {
      {"subject pauses of 0.6 s among sentence pauses of 0.3 s", {300, 300, 600, 300, 300, 300, 600, 300}, {2, 6}},
      {"sentence pauses up to 0.9 s are not subjects", {500, 900, 600, 850, 700, 1400, 650, 900}, {5}},
      {"a pause under half a second never is", {100, 100, 450, 100, 100, 100, 100, 100}, {}},
      {"too few sentences: the fixed length", {300, 700, 650}, {1}},
      {"two seconds always is", {1200, 1300, 1250, 1100, 2000, 1200, 1300}, {4}},
  };
  for (const auto& c : cases) EXPECT_EQ(breaks_after(talk(c.pauses)), c.after) << c.what;
}

TEST(ParagraphBreaks, OnlyASentenceEndStartsOne) {
  // Pause 2 follows sentence 2, made of words 4 and 5, hence flag 5 below.
  Talk t = talk({300, 300, 1500, 300, 300, 300, 300});
  t.ends[5] = false;  // the long pause follows a word inside a sentence
  EXPECT_EQ(breaks_after(t), std::vector<std::size_t>{});
  EXPECT_TRUE(paragraph_breaks({}, {}).empty());
}

}  // namespace
}  // namespace localbackend::language
