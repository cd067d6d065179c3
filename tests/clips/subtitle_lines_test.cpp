/*
 * Checks how timed transcript words become caption lines, in three stages: deciding whether a word
 * ends a sentence, grouping words into lines, and picking the words of a time window from
 * transcript.json. The grouping tests build evenly spaced words and reduce the result to plain
 * text, so they compare only where lines break. The window tests share a fixture that writes a
 * transcript with some malformed entries into a temporary folder. They also hold the file reader
 * and the in-memory path to the same result.
 */
#include "clips/subtitle_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// Closing quotes and brackets are ignored before the ending is judged, and titles match in any
// case, so "(Dr." and "MRS." do not end a sentence. A single letter with a full stop counts as an
// initial, but "5." and "U.S." do end one. Three dots end a sentence while the single ellipsis
// character does not.
TEST(SentenceEnd, Table) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"Mr.", false},        {"mr.", false},         {"MRS.", false},   {"(Dr.", false},
      {"etc.)", false},      {"Prof.\u201D", false}, {"No.", false},    {"Co.", false},
      {"J.", false},         {"\u00C9.", false},     {"5.", true},      {"U.S.", true},
      {".", true},           {"...", true},          {"ok?\"", true},   {"wow!\u2019", true},
      {"wait\u2026", false}, {"well,", false},       {"end.", true},    {"", false},
      {"\")]", false},       {"Mrs", false},         {"Mister.", true}, {"\u201C(St.", false},
      {"a:", false},
  };
  for (const auto& [word, expected] : cases) {
    SCOPED_TRACE(word);
    EXPECT_EQ(is_sentence_end(word), expected);
  }
}

// Word i starts at i * step and lasts length. With 100 and 50, as used below, gaps are 50 ms and a
// seventh word ends at 650, far from the gap and duration limits, so only word count and
// punctuation can break a line.
std::vector<TimedWord> words_at(const std::vector<std::string>& texts, std::int64_t step,
                                std::int64_t length) {
  std::vector<TimedWord> out;
  std::int64_t t = 0;
  for (const auto& s : texts) {
    out.push_back({s, t, t + length});
    t += step;
  }
  return out;
}

// Drops the times and keeps one list of texts per line, so an expected result can be written as
// nested lists.
std::vector<std::vector<std::string>> texts_of(const std::vector<SubtitleLine>& lines) {
  std::vector<std::vector<std::string>> out;
  for (const auto& l : lines) {
    out.emplace_back();
    for (const auto& w : l.words) out.back().push_back(w.text);
  }
  return out;
}

using Lines = std::vector<std::vector<std::string>>;

TEST(GroupWords, Limits) {
  EXPECT_TRUE(group_words_into_lines({}).empty());

  // Seven short words: six, then one.
  EXPECT_EQ(
      texts_of(group_words_into_lines(words_at({"a", "b", "c", "d", "e", "f", "g"}, 100, 50))),
      (Lines{{"a", "b", "c", "d", "e", "f"}, {"g"}}));

  // A line ends under 2500 ms after its first start: 2499 joins, 2500 breaks.
  EXPECT_EQ(texts_of(group_words_into_lines({{"a", 0, 100}, {"b", 600, 2499}})),
            (Lines{{"a", "b"}}));
  // The gap between the words is 500 ms, under the gap limit, so the duration alone causes this
  // break.
  EXPECT_EQ(texts_of(group_words_into_lines({{"a", 0, 100}, {"b", 600, 2500}})),
            (Lines{{"a"}, {"b"}}));

  // Gaps of 699 ms join, 700 ms break.
  EXPECT_EQ(texts_of(group_words_into_lines({{"a", 0, 100}, {"b", 799, 900}})),
            (Lines{{"a", "b"}}));
  // The gap runs from the end of one word to the start of the next: 800 - 100 = 700. The line
  // would last only 900 ms, so duration plays no part.
  EXPECT_EQ(texts_of(group_words_into_lines({{"a", 0, 100}, {"b", 800, 900}})),
            (Lines{{"a"}, {"b"}}));
}

TEST(GroupWords, SentencesAndCommas) {
  // The six words fill a line, which is then cut back to its last inner comma. The five words
  // after "So," are not lost but start the next line.
  EXPECT_EQ(texts_of(group_words_into_lines(
                words_at({"So,", "I", "went", "there", "and", "then"}, 100, 50))),
            (Lines{{"So,"}, {"I", "went", "there", "and", "then"}}));
  EXPECT_EQ(
      texts_of(group_words_into_lines(words_at({"Hello", "world.", "More", "words"}, 100, 50))),
      (Lines{{"Hello", "world."}, {"More", "words"}}));
  // A sentence end alone makes a one-word line.
  EXPECT_EQ(texts_of(group_words_into_lines(words_at({"Yes!", "And", "so"}, 100, 50))),
            (Lines{{"Yes!"}, {"And", "so"}}));
  // A comma on the last word never shortens the line ("six," ends the first
  // run of six); the last inner one wins, closing quotes ignored. The rest,
  // cut by the end of the input, is still cut at its comma.
  EXPECT_EQ(texts_of(group_words_into_lines(
                words_at({"one,", "two", "three,\"", "four", "five", "six,", "seven"}, 100, 50))),
            (Lines{{"one,", "two", "three,\""}, {"four", "five", "six,"}, {"seven"}}));
  // The only comma sits on the last word, so there is no inner one to cut at and all six words
  // stay together.
  EXPECT_EQ(texts_of(group_words_into_lines(words_at({"a", "b", "c", "d", "e", "f,"}, 100, 50))),
            (Lines{{"a", "b", "c", "d", "e", "f,"}}));
  // An abbreviation does not close the line.
  EXPECT_EQ(texts_of(group_words_into_lines(words_at({"Dr.", "Who", "came."}, 100, 50))),
            (Lines{{"Dr.", "Who", "came."}}));
}

TEST(GroupWords, WordsKeepTheirTimesAndAreVisible) {
  // TimedWord puts the text first and the times after it, while SubtitleWord puts the times first;
  // keep this in mind when editing the literals.
  auto lines = group_words_into_lines({{"a", 10, 20}, {"b.", 30, 40}});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].words[1], (SubtitleWord{30, 40, "b.", false}));
}

// GoogleTest builds a new fixture for each test, so each one gets its own folder and can overwrite
// the transcript without affecting the others.
class TranscriptWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the path is needed; no video file is created. The transcript is looked up in the
    // metadata folder beside it.
    video_ = dir_.path() / "v" / "v.mp4";
    // The bare 7 in the array must be skipped without failing the whole read.
    testsupport::write_text(dir_.path() / "v" / "metadata" / "transcript.json", R"({
      "words": [
        {"w": "zero", "s": 0, "e": 100},
        {"w": "frac", "s": 1200.5, "e": 1300},
        {"w": "", "s": 1400, "e": 1500},
        7,
        {"text": "long", "start": 1500, "end": 1600},
        {"w": "in", "s": 1600, "e": 1700},
        {"w": "late", "s": 1900, "e": 2100},
        {"w": "big", "s": 99999999999999999999, "e": 1950}
      ]})");
  }
  // Returns an empty list after a failed read, with the failure already recorded. ASSERT cannot be
  // used in a function that returns a value, hence the second check before the result is
  // dereferenced.
  std::vector<std::string> texts(std::int64_t from, std::int64_t to) {
    auto r = build_subtitles_from_transcript(video_, from, to);
    EXPECT_TRUE(r.ok());
    std::vector<std::string> out;
    if (r.ok())
      for (const auto& w : *r) out.push_back(w.text);
    return out;
  }
  testsupport::TempDir dir_;
  fs::path video_;
};

TEST_F(TranscriptWindow, KeepsWordsInsideTheWindow) {
  // "frac" has no integer start and counts as 0; "big" overflows and counts
  // as 0 too; long key names are not read here.
  EXPECT_EQ(texts(0, 2000), (std::vector<std::string>{"zero", "frac", "in", "big"}));
  // Moving the start to 1 drops the words that count as starting at 0. "late" starts inside the
  // window but ends at 2100, past its end, so a word must fit completely.
  EXPECT_EQ(texts(1, 2000), (std::vector<std::string>{"in"}));
  // Both bounds are inclusive: "in" starts exactly at 1600 and "late" ends exactly at 2100.
  EXPECT_EQ(texts(1600, 2100), (std::vector<std::string>{"in", "late"}));
  // A window without words is a successful empty result, not an error.
  EXPECT_TRUE(texts(5000, 6000).empty());
}

// The player's captions take words already read for the transcript view;
// they must keep the same words as the reading from the file.
TEST_F(TranscriptWindow, WordsReadBeforeKeepTheSameWords) {
  const auto doc = base::json::parse(
      testsupport::read_text(dir_.path() / "v" / "metadata" / "transcript.json"));
  ASSERT_TRUE(doc);
  const std::vector<TranscriptWord> words = read_transcript_doc(*doc).words;
  for (const auto& [from, to] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {0, 2000}, {1, 2000}, {1600, 2100}, {1700, 2100}, {5000, 6000}}) {
    auto r = build_subtitles_from_transcript(video_, from, to);
    ASSERT_TRUE(r.ok());
    // Compares complete words, times included, so the two paths cannot drift apart in how they
    // treat odd start or end values.
    EXPECT_EQ(transcript_words_in_window(words, from, to), *r) << from << ".." << to;
  }
}

// Separates three failures by message: the file cannot be read, it is not valid JSON, or it is
// valid but lacks the expected array.
TEST_F(TranscriptWindow, Errors) {
  auto missing = build_subtitles_from_transcript(dir_.path() / "none" / "x.mp4", 0, 10);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(),
            "read transcript " + (dir_.path() / "none" / "metadata" / "transcript.json").string());
  // The message names the path, and the underlying reason is kept in the list of causes.
  EXPECT_FALSE(missing.error().causes().empty());

  const fs::path t = dir_.path() / "v" / "metadata" / "transcript.json";
  testsupport::write_text(t, "{\"words\": [");
  auto bad = build_subtitles_from_transcript(video_, 0, 10);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "parse transcript " + t.string());

  // A missing key, a `words` value that is an object and a top-level array all give the same
  // message.
  for (const char* text : {R"({"paragraphs": []})", R"({"words": {}})", "[]"}) {
    testsupport::write_text(t, text);
    auto r = build_subtitles_from_transcript(video_, 0, 10);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "transcript missing `words` array");
  }
}

}  // namespace
}  // namespace tv
