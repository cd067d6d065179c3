#include "language/clip_topics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "language/text_units.h"

namespace localbackend::language {
namespace {

// Four passages on unrelated subjects, each about half a minute of speech.
const std::vector<std::string> kTalks = {
    "Honey bees live together in a hive with a single queen. The worker bees fly out every morning "
    "to collect nectar and pollen from flowers in the meadow. Back in the hive the bees turn the "
    "nectar into honey and store it in wax cells. A strong hive can hold sixty thousand bees in the "
    "middle of summer. The queen lays her eggs in the cells of the comb, and young bees feed the "
    "larvae. Beekeepers smoke the hive gently before they lift out a frame of honey.",
    "A volcano erupts when hot magma rises through cracks in the crust. Lava flows down the slopes "
    "of the volcano and cools into black rock. Ash from a big eruption can darken the sky for days "
    "and cover farms far away. Scientists watch a volcano for small earthquakes before an eruption. "
    "Some volcanoes sleep for centuries between eruptions and then wake without warning. The lava "
    "of an island volcano slowly builds new land along the coast.",
    "Chess is played on a board of sixty four squares by two players. Each player starts with "
    "sixteen pieces and moves one piece a turn. The king must be protected, since a checkmate ends "
    "the game at once. A knight jumps over other pieces in a hooked path across the board. Strong "
    "players study chess openings and endgames for many years. A chess clock limits the time each "
    "player may think about a move during a tournament game.",
    "Good bread needs only flour, water, salt and yeast. The baker mixes the dough and kneads it "
    "until it feels smooth and elastic. Then the dough rests in a warm kitchen while the yeast makes "
    "it rise. After shaping the loaves, the baker slashes the top of each loaf with a sharp blade. "
    "A hot oven with some steam gives the bread a crisp brown crust. The loaves cool on a rack "
    "before anyone may cut a slice of the fresh bread.",
};

std::string joined_talks(const std::vector<std::string>& passages) {
  std::string text;
  for (const auto& p : passages) text += (text.empty() ? "" : " ") + p;
  return text;
}

// The byte where passage i starts in the joined text.
std::size_t talk_start(std::size_t i) {
  std::size_t at = 0;
  for (std::size_t k = 0; k < i; ++k) at += kTalks[k].size() + 1;
  return at;
}

TEST(ClipTopics, OneClipPerPassageQuotedByItsOwnWords) {
  const std::string text = joined_talks(kTalks);
  const auto topics = clip_topics(text, 4);
  ASSERT_EQ(topics.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(topics[i].begin, talk_start(i)) << i;
    EXPECT_EQ(topics[i].end, talk_start(i) + kTalks[i].size()) << i;
    EXPECT_EQ(kTalks[i].rfind(topics[i].first_words, 0), 0u) << topics[i].first_words;
    EXPECT_TRUE(kTalks[i].ends_with(topics[i].last_words)) << topics[i].last_words;
  }
}

// Fewer clips than topics keep whole passages; more split the longest ones at
// sentence ends. Either way the clips are in text order and never overlap.
TEST(ClipTopics, GivesExactlyTheCountAskedAtSentenceEnds) {
  const std::string text = joined_talks(kTalks);
  const auto tokens = tokenize(text);
  const auto units = sentences(text, tokens);
  auto starts_sentence = [&](std::size_t byte) {
    return std::any_of(units.begin(), units.end(), [&](const Unit& u) { return u.begin == byte; });
  };
  auto ends_sentence = [&](std::size_t byte) {
    return std::any_of(units.begin(), units.end(), [&](const Unit& u) { return u.end == byte; });
  };
  for (std::size_t wanted : {1u, 2u, 3u, 6u, 9u}) {
    const auto topics = clip_topics(text, wanted);
    ASSERT_EQ(topics.size(), wanted);
    for (std::size_t i = 0; i < topics.size(); ++i) {
      EXPECT_TRUE(starts_sentence(topics[i].begin)) << wanted << " clips, clip " << i;
      EXPECT_TRUE(ends_sentence(topics[i].end)) << wanted << " clips, clip " << i;
      if (i) {
        EXPECT_GE(topics[i].begin, topics[i - 1].end) << wanted << " clips, clip " << i;
      }
    }
    if (wanted < 4) {
      for (const auto& topic : topics) {
        const bool whole_passage = std::any_of(kTalks.begin(), kTalks.end(), [&](const std::string& p) {
          return text.substr(topic.begin, topic.end - topic.begin) == p;
        });
        EXPECT_TRUE(whole_passage) << wanted << " clips: " << topic.first_words;
      }
    }
  }
}

// A subject said in less time than a clip may last is joined to a
// neighbour; when only a few clips are asked, the pair is passed over for
// passages that each hold one subject.
TEST(ClipTopics, AFewClipsAreNotMadeOfASubjectJoinedToItsNeighbour) {
  const std::string lighthouse =
      "A lighthouse keeper once lived alone on a rock far out at sea. Every night the keeper lit "
      "the lamp for passing ships.";
  for (std::size_t at = 0; at <= kTalks.size(); ++at) {
    std::vector<std::string> passages = kTalks;
    passages.insert(passages.begin() + static_cast<std::ptrdiff_t>(at), lighthouse);
    std::string text;
    for (const auto& p : passages) text += (text.empty() ? "" : "\n\n") + p;
    const auto topics = clip_topics(text, 2);
    ASSERT_EQ(topics.size(), 2u) << at;
    for (const auto& topic : topics) {
      const std::string clip = text.substr(topic.begin, topic.end - topic.begin);
      EXPECT_EQ(clip.find("\n\n"), std::string::npos) << "lighthouse at " << at << ": " << clip;
    }
  }
}

// Speech as the recogniser writes it: no marks, no capitals. The cut is
// placed on the word, not only on the run of twenty words around it (words
// said once only can still fall on the wrong side).
TEST(ClipTopics, SpeechWithoutMarksIsCutNearTheChangeOfSubject) {
  std::vector<std::string> plain;
  for (const auto& p : kTalks) {
    std::string s;
    for (char c : p)
      if (c != '.' && c != ',') s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    plain.push_back(s);
  }
  const std::string text = joined_talks(plain);
  const auto topics = clip_topics(text, 4);
  ASSERT_EQ(topics.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    std::size_t start = 0;
    for (std::size_t k = 0; k < i; ++k) start += plain[k].size() + 1;
    // Words between the true start and the found one.
    const std::size_t from = std::min(start, topics[i].begin), to = std::max(start, topics[i].begin);
    EXPECT_LE(tokenize(text.substr(from, to - from)).size(), 5u) << "clip " << i << ": " << topics[i].first_words;
  }
}

// Passages that open alike, with a sentence that names no subject: the
// opener starts the clip, and each quote must be found at its own passage by
// a reader that takes the first place matching after the previous clip.
TEST(ClipTopics, QuotesAreLongEnoughToFindTheirOwnPassage) {
  std::vector<std::string> alike;
  for (const auto& p : kTalks) alike.push_back("So now let us talk about this. " + p);
  const std::string text = joined_talks(alike);
  const auto topics = clip_topics(text, 4);
  ASSERT_EQ(topics.size(), 4u);
  std::size_t from = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t first = text.find(topics[i].first_words, from);
    EXPECT_EQ(first, topics[i].begin) << topics[i].first_words;
    const std::size_t last = text.find(topics[i].last_words, first + 1);
    EXPECT_EQ(last + topics[i].last_words.size(), topics[i].end) << topics[i].last_words;
    from = topics[i].end;
  }
  EXPECT_EQ(text.compare(topics[1].begin, 40, "So now let us talk about this. A volcano"), 0);
}

// Where the program places a quote: at the start with the most of its words
// found, each next one among the ten after the last found, the earliest of
// equals; the index of the first word, or nothing.
std::optional<std::size_t> placed(const std::vector<std::string>& words, const std::vector<std::string>& quote,
                                  std::size_t from) {
  std::optional<std::size_t> best;
  std::size_t best_matched = 0;
  for (std::size_t s = from; s < words.size(); ++s) {
    if (words[s] != quote[0]) continue;
    std::size_t matched = 1, cursor = s + 1;
    for (std::size_t k = 1; k < quote.size() && cursor < words.size(); ++k) {
      const auto end = words.begin() + static_cast<std::ptrdiff_t>(std::min(cursor + 10, words.size()));
      const auto it = std::find(words.begin() + static_cast<std::ptrdiff_t>(cursor), end, quote[k]);
      if (it != end) {
        ++matched;
        cursor = static_cast<std::size_t>(it - words.begin()) + 1;
      } else {
        ++cursor;
      }
    }
    if (matched > best_matched) best_matched = matched, best = s;
  }
  return best;
}

std::vector<std::string> keys(std::string_view text) {
  std::vector<std::string> out;
  for (const Token& t : tokenize(text)) out.push_back(t.lower);
  return out;
}

// "...a slice of the fresh bread. The volcano erupts": quoted from "The", the
// program finds the quote from the "the" five words before.
TEST(ClipTopics, APassageTheProgramWouldPlaceEarlyStartsAtItsNextSentence) {
  const std::string volcano = "The" + kTalks[1].substr(1);
  const std::string text = kTalks[3] + " " + volcano;
  const auto topics = clip_topics(text, 1, ClipLength{.min_seconds = 10});
  ASSERT_EQ(topics.size(), 1u);
  EXPECT_TRUE(topics[0].first_words.starts_with("Lava flows")) << topics[0].first_words;
  const std::vector<std::string> words = keys(text);
  for (const auto& topic : topics) {
    const auto at = placed(words, keys(topic.first_words), 0);
    ASSERT_TRUE(at.has_value()) << topic.first_words;
    EXPECT_EQ(*at, keys(text.substr(0, topic.begin)).size()) << topic.first_words;
    // Still at a sentence start.
    EXPECT_TRUE(topic.begin == 0 || text.compare(topic.begin - 2, 2, ". ") == 0) << topic.first_words;
  }
}

TEST(ClipTopics, LongTalkOnOneSubjectIsCutToClipLength) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += kTalks[0] + " ";
  ClipLength length;
  const auto topics = clip_topics(text, 40, length);
  ASSERT_GT(topics.size(), 4u);
  for (const auto& topic : topics) {
    const auto words = tokenize(text.substr(topic.begin, topic.end - topic.begin)).size();
    EXPECT_LE(static_cast<double>(words), length.max_seconds * length.words_per_second + 30) << topic.first_words;
  }
}

// So many tiny sentences that units are joined: still cut at sentence ends.
TEST(ClipTopics, ManyTinySentencesAreStillCutAtTheirEnds) {
  std::string text;
  for (int i = 0; i < 2500; ++i) text += i % 2 ? "Bees hum. " : "Lava flows. ";
  const auto topics = clip_topics(text, 5);
  ASSERT_EQ(topics.size(), 5u);
  for (const auto& topic : topics) {
    EXPECT_TRUE(text.compare(topic.begin, 4, "Bees") == 0 || text.compare(topic.begin, 4, "Lava") == 0);
    EXPECT_EQ(text[topic.end - 1], '.');
  }
}

TEST(ClipTopics, TinyOrEmptyTextsGiveWhatTheyHave) {
  struct Case {
    std::string text;
    std::size_t wanted, expected;
  };
  const Case cases[] = {
      {"", 3, 0},
      {"   ...  ", 3, 0},
      {"Bees make honey.", 3, 1},
      {"Bees make honey. Lava is hot.", 0, 0},
      {"bees make honey all day long", 2, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(clip_topics(c.text, c.wanted).size(), c.expected) << c.text;
}

}  // namespace
}  // namespace localbackend::language
