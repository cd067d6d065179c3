#include "language/spoken_sentences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace localbackend::language {
namespace {

// "bees|fly ... far" : words 250 ms long, each "|" a pause of 100 ms, " "
// none, "/" 400 ms, "//" 900 ms, "///" 1500 ms.
std::vector<SpokenWord> timed(const std::string& script) {
  std::vector<SpokenWord> out;
  std::int64_t at = 0;
  std::istringstream in(script);
  std::string token;
  while (in >> token) {
    if (token.find_first_not_of("|/") == std::string::npos) {
      for (char c : token) at += c == '|' ? 100 : 0;
      if (token == "/") at += 400;
      if (token == "//") at += 900;
      if (token == "///") at += 1500;
      continue;
    }
    out.push_back({token, at, at + 250});
    at += 250;
  }
  return out;
}

std::string written(const std::string& script, std::string_view language = "en") {
  std::string out;
  for (const auto& t : punctuate_speech(timed(script), language)) out += (out.empty() ? "" : " ") + t;
  return out;
}

TEST(SpokenSentences, PausesAndWordsTogetherPlaceSentenceEnds) {
  const struct {
    const char* script;
    const char* expected;
  } cases[] = {
      // A long pause after a word that can end a sentence ends it.
      {"bees make honey // they store it in combs",
       "Bees make honey. They store it in combs."},
      // An ordinary sentence pause does too.
      {"bees make honey / they store it in combs", "Bees make honey. They store it in combs."},
      {"bees make honey ||| they store it in combs", "Bees make honey. They store it in combs."},
      // The same pause after a word that leaves its phrase open is thinking.
      {"bees store the / honey in combs", "Bees store the honey in combs."},
      {"we pick the beans and / cook a simple dinner", "We pick the beans and cook a simple dinner."},
      // ...or before a word that continues the sentence.
      {"the flowers are farther / than the hive", "The flowers are farther than the hive."},
      {"the dance tells the distance / which the bees follow",
       "The dance tells the distance which the bees follow."},
      {"the bees fly ||| to the flowers", "The bees fly to the flowers."},
      // A very long pause outweighs even an open word: the speaker stopped.
      {"and then the /// bread is baked today", "And then the. Bread is baked today."},
      // A pause as long as a paragraph's outweighs a word that seldom opens
      // a sentence; a shorter one does not.
      {"bees make honey // for winter they cluster", "Bees make honey. For winter they cluster."},
      {"bees make honey / for winter they cluster", "Bees make honey for winter they cluster."},
      // A short gap before a word that tells nothing is no end...
      {"bees make honey | sweet and thick", "Bees make honey sweet and thick."},
      // ...but before one that often opens a sentence it is where a speaker
      // ran two together.
      {"bees make honey | they store it", "Bees make honey. They store it."},
      // One- and two-word sentences need a longer pause.
      {"so ||| bees make honey", "So bees make honey."},
      {"yes // bees make honey", "Yes. Bees make honey."},
      // Questions where the words ask.
      {"do you know how bees fly // they beat their wings",
       "Do you know how bees fly? They beat their wings."},
      {"how does the dance work // nobody knew", "How does the dance work? Nobody knew."},
      {"when the sun sets the bees return", "When the sun sets the bees return."},
      // "I" and its contractions.
      {"i think i'm right // i'll check", "I think I'm right. I'll check."},
      {"", ""},
      {"bees", "Bees."},
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.script), c.expected) << c.script;
}

// Where pause and words disagree, as in speech that pauses to think: "||"
// is a gap of 200 ms, the kind a speaker leaves between two sentences said
// in one breath.
TEST(SpokenSentences, PausesInsideAClauseAndShortGapsBetweenSentences) {
  const struct {
    const char* script;
    const char* expected;
  } cases[] = {
      // A longer pause before a word that continues the clause is thinking.
      {"the program reads the file / which the user names",
       "The program reads the file which the user names."},
      {"the file lists the options / of the daemon", "The file lists the options of the daemon."},
      {"the server closes the socket / and exits", "The server closes the socket and exits."},
      // A short gap before a word that opens a sentence ends the one before.
      {"the program reads the file || the output goes to the screen",
       "The program reads the file. The output goes to the screen."},
      {"the daemon writes a log || this file grows without limit",
       "The daemon writes a log. This file grows without limit."},
      // ...and a question keeps its mark after such a gap too.
      {"does the program read the file || the output goes to the screen",
       "Does the program read the file? The output goes to the screen."},
      // A short gap between words that read on is no end.
      {"the program reads the || file", "The program reads the file."},
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.script), c.expected) << c.script;
}

TEST(SpokenSentences, ASpeakerWhoPausesOftenNeedsALongerPauseToEnd) {
  // Read by the pause alone (no English word cues): 400 ms ends a sentence
  // among words said without gaps, not among words each followed by as long
  // a pause.
  EXPECT_EQ(written("eins zwei drei vier / fünf sechs sieben acht", "de"), "Eins zwei drei vier. Fünf sechs sieben acht.");
  std::string halting;
  for (int i = 0; i < 8; ++i) halting += "eins / zwei / drei / ";
  halting += "vier";
  const std::string out = written(halting, "de");
  EXPECT_EQ(std::count(out.begin(), out.end(), '.'), 1) << out;
}

// A long recording of five sentences of 28 words, 400 ms apart, the last
// word of the second misheard as "and"; the first `inner` places inside
// them where a phrase opens ("slowly / which") get a long pause too.
std::string recording(int inner) {
  std::string out;
  for (int sentence = 0; sentence < 5; ++sentence) {
    if (sentence) out += " / ";
    out += "daemon reads config file lines slowly";
    for (int phrase = 1; phrase < 4; ++phrase)
      out += std::string(inner-- > 0 ? " / " : " ") + "which daemon reads config file lines slowly";
    out += sentence == 1 ? " and" : " here";
  }
  return out;
}

TEST(SpokenSentences, HowOftenASpeakerPausesLongDecidesWhetherThePauseOrTheWordsDo) {
  // Long pauses a word: once a sentence of 28 words is a speaker who pauses
  // between sentences only; four times as often one who pauses inside them.
  const struct {
    std::string script;
    double degree;
  } habits[] = {
      {recording(0), 0},
      {recording(15), 1},
      {recording(2), 0.52},  // in between
      {"bees make honey / they store it", 1},  // too few words to tell
      {"", 1},
  };
  for (const auto& h : habits) EXPECT_NEAR(halting_degree(timed(h.script)), h.degree, 0.05) << h.script;

  // Pausing between sentences only, the pause decides: a sentence whose
  // last word was heard as "and" still ends there. Pausing inside them too,
  // the words decide: "and" leaves the sentence open, and so does a pause
  // before "which".
  auto ends_after_and = [](const std::string& script) {
    const auto words = timed(script);
    const auto ends = sentence_ends(words);
    std::size_t count = 0, after_and = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
      count += ends[i];
      if (words[i].text == "and") after_and = ends[i];
    }
    return std::pair{count, after_and};
  };
  EXPECT_EQ(ends_after_and(recording(0)), std::pair(std::size_t{5}, std::size_t{1}));
  EXPECT_EQ(ends_after_and(recording(15)), std::pair(std::size_t{4}, std::size_t{0}));
}

TEST(SpokenSentences, OneTextPerWordAndMarksAlreadyThereAreKept) {
  const auto words = timed("so it works, // it works. // it really does // yes");
  const auto texts = punctuate_speech(words);
  ASSERT_EQ(texts.size(), words.size());
  EXPECT_EQ(texts[0], "So");
  EXPECT_EQ(texts[2], "works.");  // a comma at a sentence end gives way to the full stop
  EXPECT_EQ(texts[4], "works.");
  EXPECT_EQ(texts[7], "does.");
  EXPECT_EQ(texts[8], "Yes.");

  // A comma sent as a word of its own, where a sentence ends, still has a text.
  const auto apart = timed("bees make honey , // they store it");
  EXPECT_EQ(punctuate_speech(apart), (std::vector<std::string>{"Bees", "make", "honey", ".", "They", "store", "it."}));
}

TEST(SpokenSentences, OtherLanguagesAreReadByTheirPausesAlone) {
  // "de" would hold the English "the"'s place; here it is only a word.
  EXPECT_EQ(written("la miel de // las abejas es dulce", "es"), "La miel de. Las abejas es dulce.");
  EXPECT_EQ(written("im haus ist / es warm", "de"), "Im haus ist. Es warm.");
}

TEST(SpokenSentences, TimesOutOfOrderAreHarmless) {
  // Overlapping, reversed and far-apart times, as a server might send them.
  const std::vector<SpokenWord> words = {{"bees", 5000, 4000},
                                         {"make", 0, 10},
                                         {"honey", INT64_C(9000000000000), INT64_C(9000000000100)},
                                         {"the", -50, -40},
                                         {"", 0, 0}};
  EXPECT_EQ(sentence_ends(words).size(), words.size());
  EXPECT_EQ(punctuate_speech(words).size(), words.size());
  EXPECT_EQ(gap_cues(words, {"bees", "make", "honey", "the", ""}, "en").size(), words.size() - 1);
  EXPECT_TRUE(sentence_ends({}).empty());
}

TEST(SpokenSentences, ServersThatWriteSentencesAreRecognised) {
  EXPECT_TRUE(carries_sentences(timed("Bees make honey. they store it")));
  EXPECT_TRUE(carries_sentences(timed("is it? yes")));
  EXPECT_FALSE(carries_sentences(timed("bees make honey, they store it")));
  EXPECT_FALSE(carries_sentences({}));
}

TEST(SpokenSentences, BareWords) {
  EXPECT_EQ(bare_word("\"Don\u2019t,\""), "don't");
  EXPECT_EQ(bare_word("bees."), "bees");
  EXPECT_EQ(bare_word("'tis'"), "tis");
  EXPECT_EQ(bare_word("..."), "");
}

}  // namespace
}  // namespace localbackend::language
