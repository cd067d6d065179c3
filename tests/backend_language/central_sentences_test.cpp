/*
 * Splits short English texts with tokenize and sentences, then hands both results to
 * central_units, which returns indices into the units, most central first and no more than the
 * count asked.
 */
#include "language/central_sentences.h"

#include <gtest/gtest.h>

namespace localbackend::language {
namespace {

TEST(CentralSentences, TheSentenceSharingWordsWithTheOthersLeads) {
  const std::string text =
      "Tomatoes need sun. "
      "Water tomatoes daily. "
      "Tomatoes need sun, water and rich soil to grow. "
      "Rich soil feeds tomatoes. "
      "My cat sleeps all afternoon.";
  const auto tokens = tokenize(text);
  const auto units = sentences(text, tokens);
  ASSERT_EQ(units.size(), 5u);
  const auto order = central_units(tokens, units, "en", 5);
  ASSERT_EQ(order.size(), 5u);
  // Unit 2 shares "need" and "sun" with unit 0, "water" with unit 1 and "rich soil" with unit 3.
  EXPECT_EQ(order.front(), 2u);
  EXPECT_EQ(order.back(), 4u);  // shares nothing
  EXPECT_EQ(central_units(tokens, units, "en", 2).size(), 2u);
}

TEST(CentralSentences, EqualSentencesTieInTextOrderAndNoUnitsGiveNothing) {
  const std::string text = "Red apples. Green pears. Blue plums.";
  const auto tokens = tokenize(text);
  const auto units = sentences(text, tokens);
  // No word is shared here, so text order alone must decide.
  EXPECT_EQ(central_units(tokens, units, "en", 3), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_TRUE(central_units({}, {}, "en", 3).empty());
}

}  // namespace
}  // namespace localbackend::language
