// The feed's diagnostic of word triples heard twice within eight seconds.

#include "ui/transcript/repeated_word_triples.h"

#include <gtest/gtest.h>

#include "support/testsupport.h"

namespace tv {
namespace {

using base::json::Json;

// The start is a Json value so that a case can pass an integer or a fraction. The end is 0
// throughout, which leaves the starts as the only timing that differs.
Json words_at(const std::vector<std::pair<std::string, Json>>& list) {
  Json out = Json::array();
  for (const auto& [w, s] : list) out.push_back({{"w", w}, {"s", s}, {"e", 0}});
  return out;
}

// Keeps only this diagnostic's lines, so the exact line counts below do not depend on what else is
// logged.
std::vector<std::string> dup_lines(const testsupport::DiagCapture& diag) {
  std::vector<std::string> out;
  for (const auto& l : diag.lines())
    if (l.find("[diag/dup-words]") != std::string::npos) out.push_back(l);
  return out;
}

TEST(RepeatedWordTriples, ReportsRepeatsWithinEightSeconds) {
  // Ten words with one triple at indexes 0 to 2 and again at 5 to 7, the second starting at
  // second_start. "The" returns as "the", and the other two words gain a capital or punctuation.
  // Any other first word is repeated unchanged.
  const auto repeated_at = [](std::int64_t second_start, const char* first_word) {
    return words_at({{first_word, 0}, {"cat", 500}, {"sat", 1000}, {"a", 1500}, {"b", 2000},
                     {std::string(first_word) == "The" ? "the" : first_word, second_start},
                     {"Cat,", second_start + 500}, {"sat.", second_start + 1000},
                     {"c", second_start + 1500}, {"d", second_start + 2000}});
  };
  Json fractional = repeated_at(3000, "The");
  // Only the first word's start changes. The gap to index 5 would still be under eight seconds, so
  // the missing start alone must rule the repeat out.
  fractional[0]["s"] = 0.5;
  const struct {
    const char* name;
    Json words;
    std::vector<std::string> lines;
  } cases[] = {
      {"five words", words_at({{"a", 0}, {"a", 1}, {"a", 2}, {"a", 3}, {"a", 4}}),
       {"no 3-word repeats within 8s in 5 words"}},
      {"case and punctuation differ, 3 s later", repeated_at(3000, "The"),
       {"'the cat sat' at i=0 t=0ms repeats at j=5 t=3000ms (gap=3000ms)",
        "total repeats=1 (logged up to 30)"}},
      {"9 s later", repeated_at(9000, "The"), {"no 3-word repeats within 8s in 10 words"}},
      {"first word only punctuation", repeated_at(3000, "\u2014"),
       {"no 3-word repeats within 8s in 10 words"}},
      {"a start with a fraction counts as missing", fractional,
       {"no 3-word repeats within 8s in 10 words"}},
      {"not an array", Json::object(), {"no 3-word repeats within 8s in 0 words"}},
  };
  for (const auto& c : cases) {
    testsupport::DiagCapture diag;
    log_repeated_word_triples(c.words);
    const auto lines = dup_lines(diag);
    // Stops on a different count, because the loop below indexes both lists together.
    ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_NE(lines[i].find(c.lines[i]), std::string::npos) << c.name << ": " << lines[i];
  }
}

TEST(RepeatedWordTriples, AtMostThirtyRepeatsAreLogged) {
  std::vector<std::pair<std::string, Json>> list;
  // The words cycle a, b, c over 5.9 seconds, so the triple at i is heard again at i + 3. That
  // makes 55 such pairs, well over the limit of thirty.
  for (int i = 0; i < 60; ++i) list.push_back({std::string(1, "abc"[i % 3]), i * 100});
  testsupport::DiagCapture diag;
  log_repeated_word_triples(words_at(list));
  const auto lines = dup_lines(diag);
  // Thirty repeats and the closing total, which itself stops at 30.
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_NE(lines.back().find("total repeats=30 (logged up to 30)"), std::string::npos);
}

// The triple at 0 returns at index 3, but INT64_MAX - INT64_MIN does not fit in 64 bits. A wrapped
// difference would be -1 and pass for a gap under eight seconds.
TEST(RepeatedWordTriples, ExtremeStartsDoNotOverflow) {
  testsupport::DiagCapture diag;
  log_repeated_word_triples(words_at({{"x", INT64_MIN}, {"y", 0}, {"z", 0}, {"x", INT64_MAX},
                                      {"y", 0}, {"z", 0}, {"q", 0}}));
  EXPECT_TRUE(diag.contains("no 3-word repeats within 8s in 7 words"));
}

}  // namespace
}  // namespace tv
