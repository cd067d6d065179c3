// What is asked of the model for clip passages, how its reply is read, and
// how its quoted words are found again among the timed transcript words.

#include "clips/autogen/clip_topics.h"

#include <gtest/gtest.h>

#include "base/unicode.h"
#include "clips/autogen/snap.h"

namespace tv {
namespace {

using base::json::Json;

// One clip for every four minutes, halves rounded up: 599 000 ms is 2.496 and gives 2, 600 000 ms
// is 2.5 and gives 3, 1 080 000 ms is 4.5 and gives 5. The two extreme values show that the
// rounding must not overflow before the result is held within the bounds.
TEST(TargetClipCount, RoundedQuarterOfTheMinutesWithinTwoToForty) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {0, 2},           {-60'000, 2},      {599'000, 2},       {600'000, 3},
      {840'000, 4},     {1'080'000, 5},    {9'540'000, 40},    {36'000'000, 40},
      {INT64_MAX, 40},  {INT64_MIN, 2},
  };
  for (auto [ms, expected] : cases) EXPECT_EQ(target_clip_count(ms), expected) << ms;
}

TEST(ClipTopicsUserText, CutAtSixtyThousandCharactersNotBytes) {
  const std::string ascii(60'000, 'a');
  std::string wide;
  // Each of these characters takes two bytes in UTF-8, so the text is 120 000 bytes long and a
  // limit counted in bytes would cut it in half.
  for (int i = 0; i < 60'000; ++i) wide += "\u00e9";
  const struct {
    std::string text;
    std::size_t chars;
  } cases[] = {
      {ascii, 60'000}, {ascii + "b", 60'000}, {wide, 60'000}, {wide + "\u00e9", 60'000},
      {"  short, untrimmed ", 19},
  };
  for (const auto& c : cases) {
    const std::string sent = clip_topics_user_text(c.text);
    EXPECT_EQ(base::text::count_chars(sent), c.chars);
    // Found at position 0 means that what is sent is an unchanged beginning of the text, with its
    // leading spaces kept.
    EXPECT_EQ(c.text.rfind(sent, 0), 0u);
  }
}

TEST(ClipTopicsRequest, SchemaAndSystemText) {
  const Json topic = {{"type", "object"},
                      {"properties",
                       {{"first_words", {{"type", "string"}}}, {"last_words", {{"type", "string"}}}}},
                      {"required", {"first_words", "last_words"}},
                      {"additionalProperties", false}};
  EXPECT_EQ(clip_topics_schema(), (Json{{"type", "object"},
                                        {"properties", {{"topics", {{"type", "array"}, {"items", topic}}}}},
                                        {"required", {"topics"}},
                                        {"additionalProperties", false}}));
  // The tested count must be a number the prompt does not otherwise contain, since the loop below
  // counts each 17 in the text, wherever it stands.
  const std::string system = clip_topics_system_text(17);
  EXPECT_EQ(system.find("{target_clips}"), std::string::npos);
  EXPECT_NE(system.find("**Return exactly 17 clips.**"), std::string::npos);
  std::size_t count = 0;
  for (auto at = system.find("17"); at != std::string::npos; at = system.find("17", at + 1)) ++count;
  // The count is put in at three places; a prompt edit that adds or removes one has to change this
  // number too.
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(system.find("---"), std::string::npos) << "the maintainers' header is never sent";
}

// Unknown keys are ignored, but a missing field, a wrong type, a repeated key or text after the
// object refuses the reply. One bad topic refuses the whole of it: the third case holds a good
// topic and still yields nothing.
TEST(ClipTopicsReply, StrictReading) {
  const struct {
    const char* reply;
    bool parses;
    std::size_t topics;
  } cases[] = {
      {R"({"topics":[]})", true, 0},
      {R"({"topics":[{"first_words":"a b","last_words":"c d","title":"extra"}],"note":1})", true, 1},
      {R"({"topics":[{"first_words":"a b","last_words":"c d"},{"first_words":"e f"}]})", false, 0},
      {R"({"topics":[{"first_words":"a b","last_words":3}]})", false, 0},
      {R"({"topics":[{"first_words":"a","last_words":"b"}]} trailing)", false, 0},
      {R"({"topics":[{"first_words":"a","first_words":"x","last_words":"b"}]})", false, 0},
      {R"({"nothing":[]})", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    auto parsed = base::json::read_record<TopicsResponse>(c.reply);
    EXPECT_EQ(parsed.ok(), c.parses) << c.reply;
    if (parsed.ok()) {
      EXPECT_EQ(parsed->topics.size(), c.topics) << c.reply;
    }
  }
}

// Word i runs from i * 1000 to i * 1000 + 800, so the expected times follow from the word numbers
// alone.
std::vector<SlimWord> timed(const std::vector<std::string>& texts) {
  std::vector<SlimWord> out;
  for (std::size_t i = 0; i < texts.size(); ++i)
    out.push_back({texts[i], static_cast<std::int64_t>(i) * 1000,
                   static_cast<std::int64_t>(i) * 1000 + 800});
  return out;
}

TEST(SnapTopic, QuotedRunsBecomeWordRanges) {
  // Words are numbered with the dashes counted: "the" is 1, the dashes are 4 and 6, "cost." is 8.
  // A quote that leaves the dashes out still has to give the range 1 to 8 in this list.
  const auto cost = timed({"So,", "the", "first", "thing", "\u2014", "honestly", "\u2014", "is", "cost."});
  const auto changed = timed({"we", "need", "to", "change", "pricing", "now"});
  // The first run, at 0, has "change" where the quote has "fix" and so matches five words of six;
  // the run at 12 matches all six and wins although it comes later.
  const auto pricing = timed({"we", "need", "to", "change", "pricing", "now", "a", "b", "c", "d",
                              "e", "f", "we", "need", "to", "fix", "pricing", "now"});
  // The phrase stands at 0 and again at 5. "sat down" begins inside the opening run, at 2, so the
  // first match ends at 3; searching from 1 leaves only the second, 5 to 8.
  const auto twice = timed({"the", "cat", "sat", "down", "then", "the", "cat", "sat", "down"});
  const auto far = timed({"alpha", "beta", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9",
                          "x10", "gamma", "delta"});
  const auto ete = timed({"Don't", "\u00e9t\u00e9", "tr\u00e8s", "chaud", "cette", "ann\u00e9e"});
  struct Case {
    const char* name;
    const std::vector<SlimWord>* words;
    std::string first, last;
    // Index of the first word at which a match may begin. A value equal to the number of words, 9
    // for the first list, leaves nothing to search and gives no match.
    std::size_t from;
    std::optional<std::pair<std::size_t, std::size_t>> span;
  } cases[] = {
      {"dashes keep their places", &cost, "the first thing honestly", "is cost", 0, {{1, 8}}},
      {"the closing words may lie inside the opening run", &cost, "the first thing", "first thing",
       0, {{1, 3}}},
      {"five of six words are enough", &changed, "we need to fix pricing now", "pricing now", 0,
       {{0, 5}}},
      {"the complete occurrence beats the earlier partial one", &pricing, "we need to fix pricing now",
       "pricing now", 0, {{12, 17}}},
      {"equally good occurrences: the earlier wins", &twice, "the cat sat", "sat down", 0, {{0, 3}}},
      {"from skips the earlier occurrence", &twice, "the cat sat", "sat down", 1, {{5, 8}}},
      {"first word must be present", &cost, "Thee first thing honestly", "is cost", 0, std::nullopt},
      {"one-word quotes never match", &cost, "thing", "is cost", 0, std::nullopt},
      {"one-word closing quote", &cost, "the first thing", "cost.", 0, std::nullopt},
      {"from at the end", &cost, "the first", "is cost", 9, std::nullopt},
      // gamma and delta lie beyond the ten-word window: two of four found, three needed.
      {"a word ten or more places on is skipped", &far, "alpha beta gamma delta", "gamma delta", 0,
       std::nullopt},
      {"apostrophes vanish, scripts lower-case", &ete, "Dont \u00c9T\u00c9", "cette ann\u00e9e", 0,
       {{0, 5}}},
      {"punctuation-only quotes are empty", &cost, "\u2014 \u2026", "is cost", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto span = snap_topic(c.first, c.last, *c.words, c.from);
    // Stops the test when only one side has a range, because the checks below dereference the
    // expected one.
    ASSERT_EQ(span.has_value(), c.span.has_value()) << c.name;
    if (!span) continue;
    EXPECT_EQ(span->start_word, c.span->first) << c.name;
    EXPECT_EQ(span->end_word, c.span->second) << c.name;
    // The times are those of the outer words: the range 1 to 8 runs from 1000 to 8800.
    EXPECT_EQ(span->start_ms, (*c.words)[c.span->first].start_ms) << c.name;
    EXPECT_EQ(span->end_ms, (*c.words)[c.span->second].end_ms) << c.name;
  }
}

}  // namespace
}  // namespace tv
