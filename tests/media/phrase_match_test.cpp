/*
 * Pins down how words are normalised and how a phrase is then located in a list of words. Word
 * lists go through norm_words token by token, phrases are split and normalised by
 * phrase_to_norm_words, and match_anchor_phrase compares the two results. It yields the inclusive
 * indices of the first and last matched word, or nothing. Both sides need the same normalisation,
 * or case and apostrophes would keep equal words apart.
 */
#include "media/phrase_match.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tv {
namespace {

// Keeps one slot per input word, even when a token such as a lone dash normalises to nothing, so
// the indices that come back still point into the original list.
std::vector<std::string> norm_words(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) out.push_back(normalize_match_token(w));
  return out;
}

TEST(PhraseMatch, NormalizeMatchToken) {
  // The byte \xFF and "b" are joined at run time because b is a hex digit and would be read as
  // part of the escape.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Don't!", "dont"},
      {"\u00C9T\u00C9-2024",
       "\u00E9t\u00E9"
       "2024"},
      {"\u00BD", "\u00BD"},   // numeric (No)
      {"\u0130", "i\u0307"},  // full lower-case mapping
      {"\u2014 ,.", ""},
      {"Stra\u00DFe", "stra\u00DFe"},
      {std::string("a\xFF") + "b", "ab"},  // invalid bytes dropped
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(normalize_match_token(in), out);
  }
}

TEST(PhraseMatch, PhrasesSplitAtUnicodeSpaceAndDropPunctuationOnlyPieces) {
  EXPECT_EQ(phrase_to_norm_words("  So,\u00A0the \u2014 first\u3000THING\u2026 "),
            (std::vector<std::string>{"so", "the", "first", "thing"}));
  EXPECT_TRUE(phrase_to_norm_words(" \u2014 ... ").empty());
}

TEST(PhraseMatch, Anchors) {
  // The dash at 4 becomes an empty slot that is stepped over, so "the first thing honestly" spans
  // 1 to 5.
  const auto dashes = norm_words(
      {"So,", "the", "first", "thing", "\u2014", "honestly", "\u2014", "is", "cost."});
  const auto pricing = norm_words({"we", "need", "to", "change", "pricing", "now"});
  // Once with "c" missing, then, out of its reach, once complete.
  std::vector<std::string> twice = {"a", "b", "x", "d"};
  // The first a sits at 0 and the only c lands at 16, so a search from the first b at 1 cannot
  // reach it; the full run is 14 to 17.
  twice.insert(twice.end(), 10, "zz");
  for (const char* w : {"a", "b", "c", "d"}) twice.push_back(w);
  const auto tie = norm_words({"a", "b", "c", "zz", "a", "b", "c"});
  std::vector<std::string> far = {"a"};
  for (int i = 0; i < 10; ++i) far.push_back("x");
  far.push_back("b");
  struct Case {
    const char* name;
    std::string phrase;
    // Points at the locals above, so `far` may be changed only after the loop is done with the
    // table.
    const std::vector<std::string>* words;
    std::size_t from;
    std::optional<AnchorMatch> expected;
  } cases[] = {
      {"dashes keep their places", "the first thing honestly", &dashes, 0, AnchorMatch{1, 5}},
      {"five of six", "we need to fix pricing now", &pricing, 0, AnchorMatch{0, 5}},
      {"first word missing", "whe need to change pricing now", &pricing, 0, std::nullopt},
      {"one word never matches", "Okay", &pricing, 0, std::nullopt},
      {"complete occurrence wins", "a b c d", &twice, 0, AnchorMatch{14, 17}},
      {"earlier wins a tie", "a b c", &tie, 0, AnchorMatch{0, 2}},
      {"from skips earlier", "a b c", &tie, 1, AnchorMatch{4, 6}},
      {"ten words on is too far", "a b", &far, 0, std::nullopt},
      {"from at the end", "we need", &pricing, 6, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(match_anchor_phrase(phrase_to_norm_words(c.phrase), *c.words, c.from), c.expected);
  }
  // Nine words between: the second is the tenth after the cursor, still found.
  far.erase(far.begin() + 1);
  EXPECT_EQ(match_anchor_phrase({"a", "b"}, far, 0), (AnchorMatch{0, 10}));
}

TEST(PhraseMatch, ApostrophesAndScriptsCompareNormalised) {
  const auto words = norm_words({"I", "don't", "know", "\u00E9t\u00E9", "here"});
  EXPECT_EQ(match_anchor_phrase(phrase_to_norm_words("Dont know"), words, 0), (AnchorMatch{1, 2}));
  EXPECT_EQ(match_anchor_phrase(phrase_to_norm_words("\u00C9T\u00C9 HERE"), words, 0),
            (AnchorMatch{3, 4}));
}

}  // namespace
}  // namespace tv
