#include "language/metadata_fields.h"

#include <gtest/gtest.h>

#include <set>

#include "base/unicode.h"

namespace localbackend::language {
namespace {

constexpr std::string_view kTalk =
    "Today we talk about honey bees and almond orchards. Every spring, beekeepers truck honey "
    "bees to the almond orchards. Without honey bees, the almond harvest would fail. "
    "Now something different: the printing press. Gutenberg built a printing press in Mainz. "
    "The printing press used movable metal type. Printing presses spread across Europe. "
    "Finally, um, sourdough bread. Sourdough bread needs a starter of wild yeast. You feed the "
    "sourdough starter every day. Baking sourdough bread takes patience.";

TEST(MetadataFields, TheSummaryHoldsCentralSentencesInTheirOrderWithinTheCap) {
  for (std::size_t cap : {350u, 120u, 40u}) {
    const std::string summary = summary_of(kTalk, cap);
    ASSERT_FALSE(summary.empty()) << cap;
    EXPECT_LE(base::text::count_chars(summary), cap) << summary;
  }
  // Whole sentences of the text (fillers out), in the order they are said.
  std::string said(kTalk);
  said.erase(said.find("um, "), 4);
  const std::string summary = summary_of(kTalk, 350);
  std::size_t at = 0, sentences = 0;
  for (std::size_t begin = 0; begin < summary.size();) {
    const std::size_t end = std::min(summary.find(". ", begin), summary.size() - 1) + 1;
    const std::string sentence = summary.substr(begin, end - begin);
    const auto found = said.find(sentence, at);
    ASSERT_NE(found, std::string::npos) << sentence << "\nin: " << summary;
    at = found + sentence.size();
    ++sentences;
    begin = end + 1;
  }
  EXPECT_GE(sentences, 3u);
  EXPECT_EQ(summary.find("um,"), std::string::npos);
  EXPECT_EQ(summary_of("", 100), "");
}

TEST(MetadataFields, TheSummaryPrefersSentencesWhoseEndsLongPausesPlaced) {
  // A transcript's sentence between short gaps may be two run together or
  // half of one; one opening or closing a paragraph began or ended at a long
  // pause. Each subject's sentence is one of those where a close rival is.
  std::string talk(kTalk);
  for (std::string_view opener : {"Now something", "Finally, um"})
    talk.replace(talk.find(opener) - 1, 1, "\n\n");
  const std::string summary = summary_of(talk, 200);
  for (std::string_view middle : {"Every spring", "Gutenberg built", "The printing press used", "You feed"})
    EXPECT_EQ(summary.find(middle), std::string::npos) << summary;
}

TEST(MetadataFields, TheSummarySpeaksOfEverySubjectBeforeASecondSentenceOfAny) {
  // Paragraph breaks where the subject changes, as in a transcript.
  std::string talk(kTalk);
  for (std::string_view opener : {"Now something", "Finally, um"})
    talk.replace(talk.find(opener) - 1, 1, "\n\n");
  const std::string summary = summary_of(talk, 200);
  EXPECT_LE(base::text::count_chars(summary), 200u);
  std::size_t subjects = 0;
  for (std::string_view word : {"bees", "print", "ourdough"}) subjects += summary.find(word) != std::string::npos;
  EXPECT_EQ(subjects, 3u) << summary;

  // The topics named are one of each subject, in the order they are said.
  const auto names = topic_names_of(talk, 3);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_TRUE(names[0].find("bee") != std::string::npos || names[0].find("almond") != std::string::npos)
      << names[0];
  EXPECT_NE(names[1].find("print"), std::string::npos) << names[1];
  EXPECT_NE(names[2].find("sourdough"), std::string::npos) << names[2];
}

TEST(MetadataFields, TheSummaryTakesWholeSentencesOverShortPiecesOfThem) {
  // Five subjects, as a transcript writes them: each has a short piece of a
  // sentence cut at a pause inside it, dense with the subject's words, and
  // sentences of a usual spoken length (about a hundred characters).
  const std::vector<std::string> paragraphs = {
      "Honey bees in the almond orchards. Every spring the beekeepers drive their honey bees to the "
      "almond orchards in long trucks. Without the honey bees most of the almond flowers would never "
      "turn into almonds at all.",
      "The printing press with movable type. Gutenberg built his printing press in Mainz and printed "
      "a bible with movable metal type. Within fifty years the printing press had spread to more "
      "than two hundred towns.",
      "Sourdough bread and its starter. A sourdough starter is a mix of flour and water where wild "
      "yeast keeps the bread rising. You feed the sourdough starter with fresh flour every day so "
      "that the yeast stays alive.",
      "Volcanic islands in the ocean. The volcanic islands of the ocean grew from lava that cooled "
      "layer after layer on the sea floor. Some volcanic islands still have an active volcano that "
      "sends lava down to the ocean.",
      "Chess openings for the beginner. A beginner in chess should learn a few chess openings that "
      "bring the pieces out quickly. The best chess openings keep the king safe and fight for the "
      "centre of the board."};
  std::string talk;
  for (const auto& p : paragraphs) talk += (talk.empty() ? "" : "\n\n") + p;
  const std::string summary = summary_of(talk, 350);
  EXPECT_LE(base::text::count_chars(summary), 350u);
  std::size_t sentences = 0;
  for (std::size_t begin = 0; begin < summary.size();) {
    const std::size_t end = std::min(summary.find(". ", begin), summary.size() - 1) + 1;
    const std::string sentence = summary.substr(begin, end - begin);
    EXPECT_GE(base::text::split_white_space(sentence).size(), 10u) << sentence << "\nin: " << summary;
    ++sentences;
    begin = end + 1;
  }
  // Still drawn from more than one subject: about a hundred characters for each.
  EXPECT_GE(sentences, 3u) << summary;
}

TEST(MetadataFields, AChapterTheProgramWouldPlaceInTheChapterBeforeStartsAWordLate) {
  // "...feed the whole family all summer.\n\nThe old train station": the
  // program, finding "the" first, would start the chapter five words early.
  const std::string text =
      "My garden is full of tomatoes and beans. I water the garden every morning. The tomatoes "
      "grow tall in the garden. A small garden can feed the whole family all summer.\n\n"
      "The old train station opened long ago. Every hour a train comes in from the city. The "
      "station has a big clock and a platform. Trains leave the station on time.\n\n"
      "Fishing boats leave the harbor early. Each boat carries a net. The boats bring fish back "
      "to the harbor. Fish are sold at the harbor market.";
  const auto chapters = chapters_of(text, 3, 3, 70);
  ASSERT_EQ(chapters.size(), 3u);
  EXPECT_TRUE(chapters[0].start_words.starts_with("My garden")) << chapters[0].start_words;
  EXPECT_TRUE(chapters[1].start_words.starts_with("old train station")) << chapters[1].start_words;
  EXPECT_TRUE(chapters[2].start_words.starts_with("Fishing boats")) << chapters[2].start_words;
  // Each titled from its own part of the talk: every word of its title is
  // said there.
  for (std::size_t c = 0, begin = 0; c < chapters.size(); ++c) {
    const std::size_t end = std::min(text.find("\n\n", begin), text.size());
    const std::string part = base::text::to_lower(text.substr(begin, end - begin));
    for (auto word : base::text::split_white_space(chapters[c].title)) {
      std::string lower = base::text::to_lower(word);
      if (lower.ends_with(':')) lower.pop_back();
      EXPECT_NE(part.find(lower), std::string::npos) << chapters[c].title;
    }
    begin = end + 2;
  }
}

TEST(MetadataFields, EveryLongPauseStartsAChapterWhenThereAreFewEnough) {
  // Four paragraphs (each break a long pause in a transcript), the last two
  // of one subject: the words alone find fewer subjects than the pauses.
  const std::vector<std::string> paragraphs = {
      "My garden is full of tomatoes and beans. I water the garden every morning. The tomatoes "
      "grow tall in the garden.",
      "Every hour a train comes in from the city. The station has a big clock and a platform. "
      "Trains leave the station on time.",
      "Fishing boats leave the harbor early. Each boat carries a net. The boats bring fish back "
      "to the harbor.",
      "Fish are sold at the harbor market. Fishing boats come back to the harbor at noon. Each "
      "net dries on the boats."};
  std::string text;
  for (const auto& p : paragraphs) text += (text.empty() ? "" : "\n\n") + p;
  const struct {
    std::size_t max_count;
    std::size_t expected;
  } cases[] = {{8, 4}, {4, 4}, {3, 3}};
  for (const auto& c : cases) {
    const auto chapters = chapters_of(text, 3, c.max_count, 70);
    ASSERT_EQ(chapters.size(), c.expected) << c.max_count;
    if (c.expected != paragraphs.size()) continue;
    for (std::size_t k = 0; k < chapters.size(); ++k)
      EXPECT_NE(paragraphs[k].find(chapters[k].start_words), std::string::npos)
          << k << ": " << chapters[k].start_words;
  }
}

TEST(MetadataFields, AlternativeTitlesAreDistinctAndWithinTheirCap) {
  for (std::size_t cap : {70u, 30u}) {
    const auto titles = alternative_titles(kTalk, cap, 3);
    ASSERT_EQ(titles.size(), 3u) << cap;
    std::set<std::string> lower;
    for (const auto& t : titles) {
      EXPECT_LE(base::text::count_chars(t), cap) << t;
      lower.insert(base::text::to_lower(t));
    }
    EXPECT_EQ(lower.size(), 3u);
  }
}

TEST(MetadataFields, AlternativeTitlesSpeakOfDifferentSubjects) {
  // Which subject a title names, by the words only that subject uses.
  auto subject_of = [](const std::string& title) {
    const std::string lower = base::text::to_lower(title);
    const std::vector<std::vector<std::string_view>> words = {
        {"bee", "almond", "orchard"},
        {"print", "gutenberg", "type"},
        {"sourdough", "starter", "yeast", "bak"}};
    for (std::size_t s = 0; s < words.size(); ++s)
      for (std::string_view w : words[s])
        if (lower.find(w) != std::string::npos) return s;
    return words.size();
  };
  // The first subject is the longest, and its best phrase the best of the
  // whole talk: it once gave two of the three titles.
  const std::string first =
      "Today we talk about honey bees and almond orchards. Every spring, beekeepers truck honey "
      "bees to the almond orchards. Without honey bees, the almond harvest would fail. Honey "
      "bees visit almond orchards for nectar. Almond orchards pay beekeepers for honey bees.";
  const std::string second =
      "Now something different: the printing press. Gutenberg built a printing press in Mainz. "
      "The printing press used movable metal type.";
  const std::string third =
      "Finally, sourdough bread. Sourdough bread needs a starter of wild yeast. You feed the "
      "sourdough starter every day.";
  for (std::string_view between : {"\n\n", " "}) {
    const std::string talk = first + std::string(between) + second + std::string(between) + third;
    const auto titles = alternative_titles(talk, 70, 3);
    ASSERT_EQ(titles.size(), 3u);
    std::set<std::size_t> subjects;
    for (const auto& t : titles) subjects.insert(subject_of(t));
    EXPECT_EQ(subjects, (std::set<std::size_t>{0, 1, 2})) << testing::PrintToString(titles);
  }
}

TEST(MetadataFields, ChaptersStartOnWordsOfTheTextWithDistinctTitles) {
  const auto chapters = chapters_of(kTalk, 3, 8, 70);
  ASSERT_GE(chapters.size(), 3u);
  ASSERT_LE(chapters.size(), 8u);
  EXPECT_EQ(chapters[0].start_words, "Today we talk about honey bees and almond");
  std::set<std::string> titles;
  for (const auto& c : chapters) {
    EXPECT_NE(std::string(kTalk).find(c.start_words), std::string::npos) << c.start_words;
    EXPECT_FALSE(c.title.empty());
    EXPECT_LE(base::text::count_chars(c.title), 70u);
    titles.insert(c.title);
  }
  EXPECT_EQ(titles.size(), chapters.size());
  EXPECT_TRUE(chapters_of("", 3, 8, 70).empty());
  // Too short for three: as many as it has sentences.
  EXPECT_EQ(chapters_of("Bees fly. Bees sting.", 3, 8, 70).size(), 2u);
}

TEST(MetadataFields, TagsAreTheKeyphrasesInLowerCase) {
  const auto tags = tags_of(kTalk, 5);
  ASSERT_EQ(tags.size(), 5u);
  for (const auto& t : tags) EXPECT_EQ(t, base::text::to_lower(t));
  EXPECT_NE(std::find(tags.begin(), tags.end(), "honey bees"), tags.end())
      << testing::PrintToString(tags);
}

}  // namespace
}  // namespace localbackend::language
