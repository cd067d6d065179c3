/*
 * Runs a table of queries over one fixed word list and takes each result on to its counter text
 * and its page command, so the three are checked together. A second table steps through matches by
 * index arithmetic alone. Matches hold word indexes, while the current match is a position within
 * the matches.
 */
#include "ui/transcript/transcript_search.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

std::vector<TranscriptWord> words_of(std::initializer_list<const char*> texts) {
  std::vector<TranscriptWord> words;
  for (const char* t : texts) words.push_back({0, 0, t});
  return words;
}

TEST(TranscriptSearch, MatchesEachWordAlone) {
  // "Othello" matches "hello" because a match may lie inside a word and case is ignored. The Greek
  // word ends in a capital sigma that has to match the final form "ς".
  const auto words = words_of({"Hello,", "Othello", "world", "HELLO", "ΣΊΣΥΦΟΣ"});
  struct Case {
    std::string query;
    std::size_t current;
    std::vector<std::size_t> matches;
    std::size_t expected_current;
    std::optional<std::string> counter;
    std::string command;
  };
  // With three matches a current of 3 falls back to 0. Without matches current stays 0, but the
  // command says -1.
  const Case cases[] = {
      {"hello", 0, {0, 1, 3}, 0, "1 / 3", R"({"cmd":"search","current":0,"matches":[0,1,3]})"},
      {"hello", 2, {0, 1, 3}, 2, "3 / 3", R"({"cmd":"search","current":2,"matches":[0,1,3]})"},
      {"hello", 3, {0, 1, 3}, 0, "1 / 3", R"({"cmd":"search","current":0,"matches":[0,1,3]})"},
      {"hello world", 0, {}, 0, "No matches", R"({"cmd":"search","current":-1,"matches":[]})"},
      {" hello", 0, {}, 0, "No matches", R"({"cmd":"search","current":-1,"matches":[]})"},
      {"σίσυφος", 0, {4}, 0, "1 / 1", R"({"cmd":"search","current":0,"matches":[4]})"},
      {"   ", 5, {}, 0, std::nullopt, R"({"cmd":"search","current":-1,"matches":[]})"},
      {"", 0, {}, 0, std::nullopt, R"({"cmd":"search","current":-1,"matches":[]})"},
  };
  for (const auto& c : cases) {
    const auto search = search_transcript(words, c.query, c.current);
    EXPECT_EQ(search.matches, c.matches) << c.query;
    EXPECT_EQ(search.current, c.expected_current) << c.query;
    EXPECT_EQ(search_counter(search), c.counter) << c.query;
    EXPECT_EQ(search_command(search), c.command) << c.query;
  }
}

TEST(TranscriptSearch, StepsWrapAtBothEnds) {
  struct Case {
    std::size_t current, count;
    bool backwards;
    std::size_t next;
  };
  // From 3 with a count of 0 the step must give 0, without dividing by the count.
  const Case cases[] = {
      {4, 5, false, 0}, {0, 5, true, 4}, {2, 5, false, 3}, {2, 5, true, 1}, {0, 1, true, 0}, {3, 0, false, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(step_match(c.current, c.count, c.backwards), c.next) << c.current << "/" << c.count;
}

}  // namespace
}  // namespace tv
