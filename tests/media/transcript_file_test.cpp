/*
 * Checks where a video's transcript lives and how its JSON is normalised: single integers, the
 * word list and the paragraph list. Each case parses literal JSON, hands the reader a pointer to
 * it and mostly compares the dumped text, so key order and the absence of a key count as much as
 * the values. The readers also take a null pointer and treat it like a value of the wrong type.
 */
#include "media/transcript_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tv {
namespace {

using base::json::Json;

// Dereferences the parse result unchecked, so the text has to be valid JSON.
Json parsed(const char* text) {
  return *base::json::parse(text);
}

TEST(TranscriptPath, BesideTheVideo) {
  EXPECT_EQ(transcript_json_path("/w/v/v.mp4"), "/w/v/metadata/transcript.json");
  EXPECT_EQ(transcript_json_path("v.mp4"), "metadata/transcript.json");
  // An empty path and the bare root fall back to a fixed folder under /tmp, while a bare file name
  // gives a relative path.
  EXPECT_EQ(transcript_json_path(""), "/tmp/tessarvolde-metadata/transcript.json");
  EXPECT_EQ(transcript_json_path("/"), "/tmp/tessarvolde-metadata/transcript.json");
}

TEST(TranscriptInt, OnlyIntegerLiteralsInRange) {
  // 9223372036854775807 is the largest std::int64_t, and one more gives 0 instead of wrapping.
  // 1200.0 and 1.2e3 are whole numbers in value but not integer literals, so they give 0 as well.
  const std::vector<std::pair<const char*, std::int64_t>> cases = {
      {"12", 12},
      {"-40", -40},
      {"9223372036854775807", 9223372036854775807LL},
      {"9223372036854775808", 0},
      {"1200.0", 0},
      {"1.2e3", 0},
      {"\"12\"", 0},
      {"true", 0},
      {"null", 0},
      {"[1]", 0},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    const Json j = parsed(text);
    EXPECT_EQ(transcript_int(&j), expected);
  }
  EXPECT_EQ(transcript_int(nullptr), 0);
}

TEST(TranscriptWords, NormalisesServiceWords) {
  // A word may use short keys (s, e, w, sp) or long ones. The short key wins by being present,
  // even with a wrong type: row two stores 5, not 7, and in row three the string "12" gives 0
  // although start is 300.
  const Json reply = parsed(R"([
    {"text": "Hi,", "start": 10, "end": 250, "confidence": 0.9, "speaker": "A"},
    {"s": 5, "start": 7, "e": 9, "w": "short"},
    {"s": "12", "start": 300, "w": "stringy"},
    {"w": "frac", "s": 1.5, "e": -3},
    {"w": "nobody"},
    {"w": "empty speaker", "speaker": ""},
    {"w": 4, "sp": 7, "speaker": "B"},
    "not an object"
  ])");
  // The trailing string still yields a blank entry, so the output has as many items as the input
  // and the indices match.
  const Json words = read_transcript_words(&reply);
  EXPECT_EQ(words.dump(), parsed(R"([
    {"e": 250, "s": 10, "sp": "A", "w": "Hi,"},
    {"e": 9, "s": 5, "w": "short"},
    {"e": 0, "s": 0, "w": "stringy"},
    {"e": -3, "s": 0, "w": "frac"},
    {"e": 0, "s": 0, "w": "nobody"},
    {"e": 0, "s": 0, "sp": "", "w": "empty speaker"},
    {"e": 0, "s": 0, "w": ""},
    {"e": 0, "s": 0, "w": ""}
  ])")
                              .dump());
  // Keys come out in byte order.
  EXPECT_EQ(words[0].dump(), R"({"e":250,"s":10,"sp":"A","w":"Hi,"})");

  // A value that is not an array reads as no words, not as an error.
  for (const char* text : {"null", "{}", "\"words\""}) {
    const Json j = parsed(text);
    EXPECT_EQ(read_transcript_words(&j), Json::array());
  }
  EXPECT_EQ(read_transcript_words(nullptr), Json::array());
}

TEST(TranscriptParagraphs, FetchedAndFromUtterances) {
  const Json fetched = parsed(R"([
    {"text": "One.", "start": 0, "end": 900, "speaker": "", "words": [1, 2]},
    {"text": 5, "start": 1.5, "end": 20, "speaker": null},
    3
  ])");
  // An empty speaker is kept when it is a string, while a null one leaves the key out. Extra
  // members such as words are dropped.
  EXPECT_EQ(read_transcript_paragraphs(&fetched).dump(), parsed(R"([
    {"end": 900, "speaker": "", "start": 0, "text": "One."},
    {"end": 20, "start": 0, "text": ""},
    {"end": 0, "start": 0, "text": ""}
  ])")
                                                             .dump());

  const Json utterances = parsed(R"([
    {"text": "A", "start": 1, "end": 2, "speaker": ""},
    {"text": "B", "start": 3, "end": 4, "speaker": "B"}
  ])");
  // Here an empty speaker is left out, unlike in the paragraph reader above.
  const Json built = paragraphs_from_utterances(utterances);
  EXPECT_EQ(built.dump(), parsed(R"({"paragraphs": [
    {"end": 2, "start": 1, "text": "A"},
    {"end": 4, "speaker": "B", "start": 3, "text": "B"}
  ]})")
                              .dump());
  // Passing them through the paragraph reader changes nothing.
  EXPECT_EQ(read_transcript_paragraphs(&built["paragraphs"]), built["paragraphs"]);
  EXPECT_EQ(read_transcript_paragraphs(nullptr), Json::array());
}

}  // namespace
}  // namespace tv
