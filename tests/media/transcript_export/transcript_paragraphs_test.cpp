/*
 * Checks the steps that turn a parsed transcript.json into export paragraphs. read_transcript_doc
 * reads words and paragraphs leniently, paragraph_word_ranges assigns words to paragraphs by start
 * time, paragraph_speakers numbers the speakers, and export_paragraphs joins these with the
 * display names. The last tests run the whole chain, one of them as far as the golden text file.
 */
#include "media/transcript_export/transcript_paragraphs.h"

#include <gtest/gtest.h>

#include "media/transcript_export/text_formats.h"
#include "media/transcript_export/three_paragraphs.h"
#include "support/testsupport.h"

namespace tv {
namespace {

using base::json::Json;

// Turns the ranges into pairs, which can be compared with the expected lists. The end is
// exclusive, so {1, 1} is empty.
std::vector<std::pair<std::size_t, std::size_t>> ranges_of(const Json& root) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (const auto& r : paragraph_word_ranges(read_transcript_doc(root))) out.emplace_back(r.first, r.end);
  return out;
}

TEST(TranscriptDoc, WordRangesFollowStartTimesWithACursor) {
  using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
  // The paragraph 0 to 100 takes the words at 10 and 60, hence {0, 2}. One from 50 to 200 after it
  // cannot take 60 again and gets {2, 3}. Words before a paragraph's start are skipped for good,
  // so a paragraph past the last word gives {4, 4}.
  const auto words = Json::parse(R"([{"s":10},{"s":60},{"s":120},{"s":300}])");
  const std::pair<Json, Ranges> cases[] = {
      {{{"words", words}, {"paragraphs", Json::parse(R"([{"start":0,"end":100},{"start":100,"end":400}])")}},
       {{0, 2}, {2, 4}}},
      // Overlapping times: the second paragraph starts where the first ended.
      {{{"words", words}, {"paragraphs", Json::parse(R"([{"start":0,"end":100},{"start":50,"end":200}])")}},
       {{0, 2}, {2, 3}}},
      // Times holding no word give an empty range; a word between paragraphs belongs to none.
      {{{"words", words}, {"paragraphs", Json::parse(R"([{"start":20,"end":30},{"start":100,"end":200}])")}},
       {{1, 1}, {2, 3}}},
      {{{"paragraphs", Json::parse(R"([{"start":0,"end":100}])")}}, {{0, 0}}},
      {{{"words", words}, {"paragraphs", Json::parse(R"([{"start":500,"end":900}])")}}, {{4, 4}}},
      {Json::array(), {}},
  };
  for (const auto& [root, expected] : cases) EXPECT_EQ(ranges_of(root), expected) << root.dump();
}

TEST(TranscriptDoc, DamagedMembersReadAsZeroOrEmpty) {
  const auto doc = read_transcript_doc(Json::parse(R"({
    "words": [5, {"s": 1.5, "e": "9", "w": 7}, {"s": -20, "e": 9223372036854775808, "w": "ok"}],
    "paragraphs": ["x", {"speaker": 3, "start": "1", "end": 2.0}, {"speaker": "", "start": 4}]
  })"));
  // Damaged entries keep their place as blank ones instead of being dropped. 9223372036854775808
  // is one more than a signed 64-bit integer holds and reads as 0, without wrapping to a negative
  // time.
  ASSERT_EQ(doc.words.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(doc.words[i].s, 0);
    EXPECT_EQ(doc.words[i].e, 0);
    EXPECT_EQ(doc.words[i].w, "");
  }
  EXPECT_EQ(doc.words[2].s, -20);
  EXPECT_EQ(doc.words[2].e, 0);
  EXPECT_EQ(doc.words[2].w, "ok");
  ASSERT_EQ(doc.paragraphs.size(), 3u);
  EXPECT_FALSE(doc.paragraphs[0].speaker);
  EXPECT_FALSE(doc.paragraphs[1].speaker);
  EXPECT_EQ(doc.paragraphs[1].start, 0);
  EXPECT_EQ(doc.paragraphs[1].end, 0);
  // An empty speaker name is still a name, distinct from a missing or non-string one.
  EXPECT_EQ(doc.paragraphs[2].speaker, "");
  EXPECT_EQ(doc.paragraphs[2].start, 4);
}

TEST(TranscriptDoc, SpeakersNumberedByFirstAppearance) {
  const auto doc = read_transcript_doc(Json::parse(R"({"paragraphs": [
    {"speaker": "B"}, {"speaker": "A"}, {}, {"speaker": "B"}]})"));
  const auto keys = paragraph_speakers(doc);
  ASSERT_EQ(keys.size(), 4u);
  // A missing speaker gets the key "_" and index 0 without using up a number, so it shares its
  // index with "B". Tell speakers apart by key, not by index alone.
  const std::pair<std::string, std::uint64_t> expected[] = {{"B", 0}, {"A", 1}, {"_", 0}, {"B", 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(keys[i].key, expected[i].first);
    EXPECT_EQ(keys[i].index, expected[i].second);
  }
}


TEST(TranscriptDoc, ExportsParagraphsWithWordsUnderDisplayNames) {
  const auto doc = read_transcript_doc(Json::parse(kThreeParagraphsJson));
  SpeakerLabels labels;
  labels.labels = {{"A", "Ana"}, {"B", "  Bo "}};
  const auto paragraphs = export_paragraphs(doc, labels);
  // Times come from the words, not the paragraph: the first ends at 4200, not 5000, and the second
  // starts at 65000, not 60000. The stored "text" is not used. Speaker C has no words and drops
  // out, and "stray" lies between paragraphs and belongs to none. The label "  Bo " is trimmed.
  const std::vector<ExportParagraph> expected = {
      {"Hello & welcome to the <show>.", "Ana", 0, 4200},
      {"We talk about beans.", "Ana", 65000, 70500},
      {"Thanks, Ana.", "Bo", 3723004, 3725000},
  };
  EXPECT_EQ(paragraphs, expected);

  TranscriptExport e = transcript_export_header("/v/my talk.mp4", std::nullopt);
  e.paragraphs = paragraphs;
  EXPECT_EQ(transcript_as_text(e),
            testsupport::read_text(std::filesystem::path(TV_MEDIA_TEST_DIR) / "transcript_export" /
                                   "golden" / "no_info.txt"));
}

TEST(TranscriptDoc, NoSpeakersAnywhereExportsNoNames) {
  const auto doc = read_transcript_doc(Json::parse(R"({
    "words": [{"s": 0, "e": 10, "w": "a"}, {"s": 20, "e": 30, "w": "b"}],
    "paragraphs": [{"start": 0, "end": 15}, {"start": 15, "end": 40}]})"));
  SpeakerLabels labels;
  // A label for the placeholder key must not bring a name into a transcript that has no speakers.
  labels.labels = {{"_", "Host"}};
  const auto paragraphs = export_paragraphs(doc, labels);
  ASSERT_EQ(paragraphs.size(), 2u);
  EXPECT_FALSE(paragraphs[0].speaker);
  EXPECT_FALSE(paragraphs[1].speaker);
  // Without a words array every paragraph is empty and nothing is exported.
  EXPECT_TRUE(export_paragraphs(read_transcript_doc(Json::parse(R"({"paragraphs":[{"start":0,"end":9}]})")),
                                labels)
                  .empty());
}

}  // namespace
}  // namespace tv
