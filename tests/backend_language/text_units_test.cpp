/*
 * Checks how text is cut into words, sentences and units, and how words are stemmed and looked up
 * in lists. Tokens carry byte ranges into the text; units carry byte ranges and also half-open
 * ranges of token indices. So each sentence or unit test tokenises first and passes those tokens
 * on together with the text they came from.
 */
#include "language/text_units.h"

#include <gtest/gtest.h>

#include "language/stem.h"
#include "language/stop_words.h"

namespace localbackend::language {
namespace {

std::vector<std::string> texts_of(std::string_view text, const std::vector<Unit>& units) {
  std::vector<std::string> out;
  // Offsets count bytes and `end` is exclusive, so the length is `end - begin`. Each piece is
  // copied into its own string.
  for (const Unit& u : units) out.emplace_back(text.substr(u.begin, u.end - u.begin));
  return out;
}

TEST(Tokenize, KeepsInnerApostrophesAndHyphensAndByteOffsets) {
  const std::string text = "“Don't” stop—the well-known Größe, 3.5 'quoted'";
  auto tokens = tokenize(text);
  std::vector<std::string> words;
  for (const auto& t : tokens) {
    words.push_back(t.text);
    EXPECT_EQ(text.substr(t.begin, t.end - t.begin), t.text);
  }
  EXPECT_EQ(words, (std::vector<std::string>{"Don't", "stop", "the", "well-known", "Größe", "3",
                                             "5", "quoted"}));
  // Lower-casing has to leave the two-byte letters ö and ß whole.
  EXPECT_EQ(tokens[4].lower, "größe");
  EXPECT_TRUE(tokens[0].capitalised);
  EXPECT_FALSE(tokens[1].capitalised);
}

TEST(Tokenize, InvalidBytesSeparateWordsWithoutStopping) {
  // The bytes ff and fe never occur in UTF-8, and e2 82 begins a three-byte character that the
  // text ends too early to finish. All of them must act as separators, leaving two words.
  const std::string text = "bees\xff\xfe"
                           "hive \xe2\x82";
  auto tokens = tokenize(text);
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].text, "bees");
  EXPECT_EQ(tokens[1].text, "hive");
}

TEST(Sentences, CutAtMarksButNotAtInitialsAbbreviationsOrDecimals) {
  struct Case {
    std::string text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Bees fly. Do they sleep? Yes!", {"Bees fly.", "Do they sleep?", "Yes!"}},
      {"Dr. Smith met J. Doe at 3.5 km. Then left", {"Dr. Smith met J. Doe at 3.5 km.", "Then left"}},
      {"He said \"stop.\" She went.", {"He said \"stop.\"", "She went."}},
      {"no marks at all here", {"no marks at all here"}},
  };
  for (const Case& c : cases) {
    auto tokens = tokenize(c.text);
    EXPECT_EQ(texts_of(c.text, sentences(c.text, tokens)), c.expected) << c.text;
  }
}

TEST(Units, UnmarkedSpeechBecomesRunsOfTwentyWithTheRemainderJoined) {
  std::string text;
  for (int i = 0; i < 49; ++i) text += "word" + std::to_string(i) + " ";
  auto tokens = tokenize(text);
  EXPECT_FALSE(has_sentence_marks(text, tokens));
  auto units = units_of(text, tokens);
  ASSERT_EQ(units.size(), 2u);  // 20 + 29: a last run of 9 joins the one before
  // `first` and `last` index tokens, not bytes: the units cover tokens 0 to 19 and 20 to 48.
  EXPECT_EQ(units[0].last - units[0].first, 20u);
  EXPECT_EQ(units[1].last, 49u);
}

TEST(LightStem, FoldsInflectionsOntoOneKey) {
  const std::pair<const char*, const char*> same[] = {
      {"bees", "bee"},           {"hives", "hive"},     {"colonies", "colony"},
      {"pollinating", "pollinated"}, {"pollination", "pollinate"}, {"stopped", "stop"},
      {"running", "runs"},       {"quickly", "quick"},  {"boxes", "box"},
  };
  for (const auto& [a, b] : same) EXPECT_EQ(light_stem(a), light_stem(b)) << a << " / " << b;
  // The s of "bus" is no plural ending, so it must stay.
  EXPECT_NE(light_stem("bus"), light_stem("bu"));
  EXPECT_EQ(light_stem("is"), "is");
}

TEST(StopWords, ListsPerLanguageAndFillers) {
  EXPECT_TRUE(stop_words("en").count("the"));
  EXPECT_TRUE(stop_words("es").count("que"));
  // An unknown language gives an empty list, not a failure, so a lookup in it simply finds
  // nothing.
  EXPECT_TRUE(stop_words("xx").empty());
  EXPECT_TRUE(filler_words("en").count("gonna"));
  EXPECT_FALSE(stop_words("en").count("bees"));
}

}  // namespace
}  // namespace localbackend::language
