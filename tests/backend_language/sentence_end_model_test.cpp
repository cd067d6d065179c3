#include "language/sentence_end_model.h"

#include <gtest/gtest.h>

#include <sstream>

namespace localbackend::language {
namespace {

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

TEST(SentenceEndModel, TheBuiltInModelKnowsWhereEndsFall) {
  const SentenceEndModel& m = SentenceEndModel::english();
  ASSERT_FALSE(m.empty());
  // A sentence seldom ends on an article or a preposition, often on a noun.
  EXPECT_LT(m.log_prob("reads", "the", "<s>") + 2, m.log_prob("the", "file", "<s>"));
  EXPECT_LT(m.log_prob("list", "of", "<s>") + 2, m.log_prob("the", "file", "<s>"));
  // ...and seldom opens with "of" or "than".
  EXPECT_LT(m.log_prob("file", "<s>", "of") + 2, m.log_prob("file", "<s>", "the"));
  EXPECT_LT(m.log_prob("file", "<s>", "than") + 2, m.log_prob("file", "<s>", "this"));
  // Unknown words are words still.
  EXPECT_TRUE(std::isfinite(m.log_prob("zzqx", "qqzx", "xxqz")));
}

TEST(SentenceEndModel, WordsAndPausesTogetherGiveEachGapItsEnd) {
  const SentenceEndModel& m = SentenceEndModel::english();
  const auto words = split("the program reads the file it writes the output to the screen");
  const std::size_t after_file = 4, after_reads_the = 3;
  std::vector<double> none(words.size() - 1, 0.0);
  const auto plain = m.end_probabilities(words, none);
  ASSERT_EQ(plain.size(), words.size() - 1);
  EXPECT_GT(plain[after_file], plain[after_reads_the]);
  // The same long pause: an end after "file", not after "the".
  for (std::size_t at : {after_file, after_reads_the}) {
    std::vector<double> pause = none;
    pause[at] = 6;
    const auto p = m.end_probabilities(words, pause);
    if (at == after_file) {
      EXPECT_GT(p[at], 0.5);
    } else {
      EXPECT_LT(p[at], 0.5);
    }
  }
  // Evidence against an end removes it.
  std::vector<double> against(words.size() - 1, -10.0);
  for (double p : m.end_probabilities(words, against)) EXPECT_LT(p, 0.01);
}

TEST(SentenceEndModel, ShortRunsAndMalformedModelsAreHarmless) {
  const SentenceEndModel& m = SentenceEndModel::english();
  EXPECT_TRUE(m.end_probabilities({}, {}).empty());
  EXPECT_TRUE(m.end_probabilities({"bees"}, {}).empty());
  EXPECT_EQ(m.end_probabilities({"bees", "fly"}, {}).size(), 1u);  // missing evidence weighs nothing

  const SentenceEndModel odd = SentenceEndModel::parse(
      "# a comment\n"
      "3\tbees\n"
      "x\tfly\n"         // not a count
      "-2\thoney\n"      // not a count either
      "2\ta b c d\n"     // longer than a trigram
      "\t\n"
      "no tab here\n"
      "1\t<s>\n"
      "1\tbees <s>");   // no closing newline
  EXPECT_FALSE(odd.empty());
  EXPECT_GT(odd.log_prob("", "bees", "<s>"), odd.log_prob("", "fly", "<s>"));
  EXPECT_EQ(odd.end_probabilities({"bees", "bees", "bees"}, {0, 0}).size(), 2u);
  EXPECT_TRUE(SentenceEndModel::parse("").empty());
}

}  // namespace
}  // namespace localbackend::language
