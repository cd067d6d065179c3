/*
 * Runs keyphrases on short texts and checks which phrases come back, in what order and how many.
 * Most cases reduce the result to plain strings with texts_of and look up exact phrases with has,
 * while the first also reads the recurs and score fields behind the ranking. The texts are built
 * around word counts, so rewording one can change what its test proves.
 */
#include "language/keyphrases.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "language/stop_words.h"

namespace localbackend::language {
namespace {

std::vector<std::string> texts_of(const std::vector<Keyphrase>& phrases) {
  std::vector<std::string> out;
  for (const auto& k : phrases) out.push_back(k.text);
  return out;
}

// Matches a whole phrase, case included: "solar panels turn" does not count as "solar panels".
bool has(const std::vector<std::string>& texts, std::string_view phrase) {
  return std::find(texts.begin(), texts.end(), phrase) != texts.end();
}

// A talk about one subject said with fillers and without sentence marks, as
// the recogniser writes it.
constexpr std::string_view kSolarTalk =
    "so um today we look at solar panels on the roof you know solar panels turn light into "
    "power and the inverter turns that power into house current yeah the inverter sits in the "
    "attic and solar panels need a clean surface so um we wash the solar panels twice a year "
    "and check the inverter for faults";

TEST(Keyphrases, TheRecurringSubjectComesFirstAndNoPhraseEndsOnAFunctionWord) {
  const auto phrases = keyphrases(kSolarTalk, "en", 6);
  ASSERT_GE(phrases.size(), 3u);
  EXPECT_EQ(phrases[0].text, "solar panels");
  EXPECT_TRUE(has(texts_of(phrases), "inverter")) << testing::PrintToString(texts_of(phrases));
  const WordSet& stops = stop_words("en");
  const WordSet& fillers = filler_words("en");
  for (const auto& k : phrases) {
    // For a one-word phrase both searches give npos: substr(0, npos) is the whole word, and npos +
    // 1 wraps to 0, so first and last are the same word.
    const std::string first = k.text.substr(0, k.text.find(' '));
    const std::string last = k.text.substr(k.text.rfind(' ') + 1);
    for (const std::string& end : {first, last})
      EXPECT_TRUE(!stops.count(end) && !fillers.count(end)) << k.text;
    EXPECT_EQ(k.text.find("you know"), std::string::npos);
    // This matches letters, not words, so a talk with "aluminium" in it could fail here without
    // any filler being kept.
    EXPECT_EQ(k.text.find("um"), std::string::npos);
  }
  // A lower score ranks better, but scores are compared just between neighbours with equal recurs;
  // where recurs changes, the score may drop again.
  for (std::size_t i = 1; i < phrases.size(); ++i) {
    if (phrases[i].recurs == phrases[i - 1].recurs) {
      EXPECT_LE(phrases[i - 1].score, phrases[i].score);
    }
  }
}

TEST(Keyphrases, NearDuplicatesAndPhrasesAcrossPunctuationAreLeftOut) {
  const std::string text =
      "The solar panel works. Solar panels work well. A solar panel, roof tiles and more. "
      "Roof tiles crack in winter. Roof tiles are cheap.";
  // The count below searches for "olar panel" so that capitalised, plural and longer forms are all
  // caught; has would miss them.
  const auto texts = texts_of(keyphrases(text, "en", 10));
  // "solar panel" and "solar panels" are one phrase; "panel roof" spans a comma.
  EXPECT_EQ(
      std::count_if(texts.begin(), texts.end(),
                    [](const std::string& t) { return t.find("olar panel") != std::string::npos; }),
      1)
      << testing::PrintToString(texts);
  EXPECT_FALSE(has(texts, "panel roof"));
  EXPECT_FALSE(has(texts, "solar panel roof"));
  // Two of the three mentions open a sentence as "Roof tiles", yet the phrase must come back in
  // lower case.
  EXPECT_TRUE(has(texts, "roof tiles")) << testing::PrintToString(texts);
}

TEST(Keyphrases, APhraseSaidOftenStandsForTheLongerOnesSaidOnceThatHoldIt) {
  // "solar panels turn" (once) once ranked first and pushed out "solar
  // panels" (twice): a title from it ended inside a clause.
  const struct {
    // Each text says kept twice and left_out, which extends it by one word, once.
    std::string text;
    std::string kept, left_out;
  } cases[] = {
      {"so um today we look at solar panels on the roof you know solar panels turn light into "
       "power and the inverter turns that power into house current",
       "solar panels", "solar panels turn"},
      {"and then the sourdough bread needs a starter so you feed the sourdough starter flour and "
       "water every day before the sourdough bread goes in the oven",
       "sourdough bread", "sourdough bread needs"},
  };
  for (const auto& c : cases) {
    const auto texts = texts_of(keyphrases(c.text, "en", 8));
    EXPECT_TRUE(has(texts, c.kept)) << testing::PrintToString(texts);
    EXPECT_FALSE(has(texts, c.left_out)) << testing::PrintToString(texts);
  }
}

// "NASA" and "river" are each said three times, so frequency alone cannot put the acronym first.
TEST(Keyphrases, AnAcronymOutranksAPlainWordSaidAsOften) {
  const std::string text =
      "We met the NASA team near the river. The river was cold and NASA staff swam. "
      "Later the NASA people left the river bank.";
  const auto texts = texts_of(keyphrases(text, "en", 3));
  ASSERT_FALSE(texts.empty());
  // Position 0 also accepts a longer phrase that opens with the acronym, such as "NASA team".
  EXPECT_EQ(texts[0].find("NASA"), 0u) << testing::PrintToString(texts);
}

TEST(Keyphrases, AFunctionWordInsideOnlyWhenThePhraseRecurs) {
  const std::string twice =
      "The axis of evil speech. Critics hated the axis of evil line. Axis of evil again.";
  // Said three times, so the "of" inside is allowed.
  EXPECT_TRUE(has(texts_of(keyphrases(twice, "en", 5)), "axis of evil"));
  const std::string once = "Honey bees to the almond orchards. Honey bees. Almond orchards bloom.";
  // "Honey bees" and "almond orchards" each occur twice, but the stretch joining them through "to
  // the" occurs once, so no phrase may bridge it. The spaces around "the" keep words that merely
  // contain those letters from matching.
  for (const auto& t : texts_of(keyphrases(once, "en", 10)))
    EXPECT_EQ(t.find(" the "), std::string::npos) << t;
}

TEST(Keyphrases, NothingFromNothing) {
  EXPECT_TRUE(keyphrases("", "en", 5).empty());
  // Function words alone, a limit of zero and bare numbers each leave nothing to return, even
  // though the text is not empty.
  EXPECT_TRUE(keyphrases("the and of to", "en", 5).empty());
  EXPECT_TRUE(keyphrases("solar panels", "en", 0).empty());
  EXPECT_TRUE(keyphrases("2024 1999 42", "en", 5).empty());
  // A language without a list still gets phrases.
  EXPECT_FALSE(keyphrases("zonnepanelen op het dak", "xx", 3).empty());
}

}  // namespace
}  // namespace localbackend::language
