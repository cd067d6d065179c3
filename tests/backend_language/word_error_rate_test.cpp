/*
 * Scores word error counts from a table of hypothesis and reference pairs, checking the edits and
 * the number of reference words for each. Separate checks then turn such counts into a rate.
 */
#include "language/word_error_rate.h"

#include <gtest/gtest.h>

namespace localbackend::language {
namespace {

TEST(WordErrorRate, KnownEditDistances) {
  struct Case {
    const char* hypothesis;
    const char* reference;
    std::size_t edits;
    std::size_t words;
  } cases[] = {
      {"la casa es grande", "La casa es grande.", 0, 4},      // case and marks are free
      {"la casa es pequeña", "la casa es grande", 1, 4},      // one substitution
      {"la casa grande", "la casa es grande", 1, 4},          // one deletion
      {"la casa es muy grande", "la casa es grande", 1, 4},   // one insertion
      {"grande es casa la", "la casa es grande", 4, 4},       // reversed: 4, not 8
      {"", "la casa", 2, 2},
      {"la casa", "", 2, 0},
      {"", "", 0, 0},
      {"kitten sitting on", "sitting kitten on", 2, 3},
  };
  for (const auto& c : cases) {
    const auto e = word_errors(c.hypothesis, c.reference);
    EXPECT_EQ(e.edits, c.edits) << c.hypothesis << " / " << c.reference;
    EXPECT_EQ(e.reference_words, c.words) << c.hypothesis << " / " << c.reference;
  }
  // One missing word against four reference words gives 1 / 4 = 0.25. Two empty texts have no
  // reference words to divide by and must still give 0.0.
  EXPECT_DOUBLE_EQ(word_errors("la casa grande", "la casa es grande").rate(), 0.25);
  EXPECT_DOUBLE_EQ(word_errors("", "").rate(), 0.0);
}

}  // namespace
}  // namespace localbackend::language
