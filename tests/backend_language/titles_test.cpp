/*
 * Checks the titles made from spoken text against rules on shape, length, casing and wording,
 * since most cases have no single right answer. The helpers rebuild what a title may be from the
 * same tokens, sentences, filler flags and keyphrases the language library offers, and the tests
 * compare lower-cased words with that. Exact titles are pinned only where a short whole sentence
 * should win. Candidate lists are tested directly through `title_candidates`, and the single
 * titles through `clip_title_for` and `video_title_for`.
 */
#include "language/titles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "base/unicode.h"
#include "language/keyphrases.h"
#include "language/stop_words.h"
#include "language/text_units.h"
#include "language/word_roles.h"

namespace localbackend::language {
namespace {

// Splits on white space, not with `tokenize`, so that word limits count what a reader sees as
// words. "Honey bees: bread" gives honey, bees, bread. Only colons and commas are stripped; any
// other mark stays on its word. Both are ASCII, so dropping them byte by byte can't break a
// multi-byte character.
std::vector<std::string> words_of(std::string_view title) {
  std::vector<std::string> out;
  for (auto w : base::text::split_white_space(title)) {
    std::string core;
    for (char c : w)
      if (c != ':' && c != ',') core += c;
    out.push_back(base::text::to_lower(core));
  }
  return out;
}

// The lists are searched for the exact string, so the word must already be in lower case, as
// `words_of` returns it.
bool is_function_word(const std::string& lower, std::string_view language) {
  return stop_words(language).count(lower) || filler_words(language).count(lower);
}

// Comparing these lists ignores case, spacing and punctuation, so a title-cased title can still
// match the speaker's sentence.
std::vector<std::string> lower_tokens(std::string_view text) {
  std::vector<std::string> out;
  for (const Token& t : tokenize(text)) out.push_back(t.lower);
  return out;
}

// A whole sentence of the text, fillers left out.
bool is_sentence_of(const std::string& title, std::string_view text, std::string_view language) {
  const auto tokens = tokenize(text);
  // The flags run parallel to the tokens: `fillers[i]` belongs to `tokens[i]`, and the loop below
  // relies on that.
  const auto fillers = filler_flags(tokens, language);
  for (const Unit& u : sentences(text, tokens)) {
    std::vector<std::string> said;
    for (std::size_t i = u.first; i < u.last; ++i)
      if (!fillers[i]) said.push_back(tokens[i].lower);
    // The match must cover the whole sentence. "Um, honey bees pollinate almond orchards." leaves
    // honey, bees, pollinate, almond, orchards once "um" is out, so a title of just "Honey bees
    // pollinate" is refused.
    if (said == lower_tokens(title)) return true;
  }
  return false;
}

// The three shapes a title may take: a keyphrase of the text, two of them
// joined by a colon, or a whole sentence of the text.
bool is_phrase_pair_or_sentence(const std::string& title, std::string_view text,
                                std::string_view language) {
  std::vector<std::vector<std::string>> whole;
  // A phrase counts only if it is among the eight phrases asked for here, so a title built from a
  // phrase outside them fails the check.
  for (const Keyphrase& k : keyphrases(text, language, 8)) whole.push_back(lower_tokens(k.text));
  // Whole phrases are compared, so a piece cut out of a longer keyphrase does not pass.
  auto is_phrase = [&](std::string_view part) {
    return std::find(whole.begin(), whole.end(), lower_tokens(part)) != whole.end();
  };
  // The split is at the first colon followed by a space, and the 2 skips both characters. Both
  // sides must be phrases; a title with such a colon is not tried as a sentence.
  if (const auto colon = title.find(": "); colon != std::string::npos)
    return is_phrase(std::string_view(title).substr(0, colon)) &&
           is_phrase(std::string_view(title).substr(colon + 2));
  return is_phrase(title) || is_sentence_of(title, text, language);
}

TEST(Titles, AreAPhraseTwoPhrasesOrAWholeSentenceNeverARunCutAcrossPhrases) {
  // Each text once gave a run cut out of a sentence ("Bees the Direction of
  // the Flowers", "Angle Shown on the Label"), or, being a clip's text, starts
  // or ends inside a sentence that must not become a title.
  const struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"sentences too long to be a title",
       "The waggle dance tells the other bees the direction of the flowers. The length of the "
       "waggle dance tells the bees how far away the flowers are. Bees that watch the waggle "
       "dance fly straight to the flowers."},
      {"the phrases of one sentence far apart",
       "Shake the rattle can for a full minute before you spray anything. Hold the rattle can at "
       "the angle shown on the label. Spray along the length of the board in one smooth stroke "
       "of the rattle can."},
      {"a clip cut inside its first and last sentences",
       "bees fly home before dark. Honey bees make honey from nectar. Honey bees sting. Then the "
       "honey bees"},
      {"sentences leaning on the one before",
       "Johannes Gutenberg built a printing press. His printing press used metal type. It made "
       "books cheap. Then printing presses spread."},
      {"two subjects",
       "Honey bees pollinate almond orchards. Honey bees need almond orchards. "
       "Sourdough bread needs a starter. Feed the sourdough starter daily."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool title_case : {true, false}) {
      // These are the word limits that clip titles (7, title case) and video titles (8, sentence
      // case) are held to further down.
      const TitleShape shape{.max_words = title_case ? 7u : 8u, .title_case = title_case};
      const auto titles = title_candidates(c.text, "en", shape, 6);
      // Without this, an empty list would skip the loop below and the case would pass with nothing
      // checked.
      ASSERT_FALSE(titles.empty());
      for (const auto& title : titles) {
        EXPECT_TRUE(is_phrase_pair_or_sentence(title, c.text, "en")) << title;
        EXPECT_LE(words_of(title).size(), shape.max_words) << title;
      }
    }
  }
  // Only whole sentences of the speaker's that read alone: not the cut ends
  // of a clip, nor one starting "His…" or "It…".
  for (std::string_view cut : {"Bees Fly Home Before Dark", "Then the Honey Bees",
                               "His Printing Press Used Metal Type", "It Made Books Cheap"})
    for (const Case& c : cases)
      for (const auto& title :
           title_candidates(c.text, "en", TitleShape{.max_words = 7, .title_case = true}, 6))
        EXPECT_NE(title, cut) << c.name;
}

// A talk of several subjects is titled from the whole of it, not from its
// first subject, which the ranking of phrases by where they are first said
// favours; a talk of one subject the segmenter cuts in parts keeps its title.
TEST(Titles, AVideoTitleDrawsOnTheWholeTalk) {
  const std::string bees =
      "Honey bees live in large colonies. A honey bee colony can hold fifty thousand bees. When a "
      "worker bee finds flowers, she flies back to the hive. Then she does a waggle dance on the "
      "honeycomb. The waggle dance tells the other bees the direction of the flowers. The length "
      "of the dance tells them how far away the flowers are. Honey bees store honey in the combs "
      "to survive the cold months.";
  const std::string bread =
      "Sourdough bread starts with a starter. The starter is flour and water full of wild yeast. "
      "You feed the starter every day. A strong starter doubles in size within hours. Before "
      "baking, the dough rests in the fridge overnight. The cold rest gives sourdough bread its "
      "sour taste. Bake the sourdough bread in a hot oven.";
  const std::string violin =
      "The violin has four strings. Players draw a bow across the strings. The bow is strung with "
      "horse hair. Rosin on the bow hair makes the strings sing. Without rosin, the bow slides and "
      "makes no sound. A good violin can last for centuries.";
  const std::string solar =
      "Solar panels turn sunlight into electricity. Most solar panels sit on the roof. They face "
      "south to catch the most light. An inverter turns their current into house current. The "
      "inverter usually hangs in the garage. Solar panels work even on cloudy days.";
  const std::string delta =
      "A river delta forms where a river meets the sea. The river slows down and drops its mud. "
      "Over centuries, the mud builds new land. Delta land is very fertile. Farmers grow rice on "
      "the delta. But floods can cover the whole delta in days.";
  const struct Case {
    const char* name;
    std::string text;
    // Entries must be in lower case, because they are looked up with words from `words_of`. One of
    // them in the title is enough to show that it draws on the later subject.
    std::set<std::string> later;  // words only a later subject says
    std::string title;            // the title, where it is one subject's
  } cases[] = {
      {"bees, then bread", bees + " " + bread, {"sourdough", "bread", "starter", "yeast"}, ""},
      {"violin, then solar panels", violin + "\n\n" + solar,
       {"solar", "panels", "inverter", "sunlight"}, ""},
      {"solar panels, then a delta", solar + " " + delta, {"river", "delta", "mud", "land"}, ""},
      {"a delta alone, cut in two", delta, {}, "The river slows down and drops its mud"},
      {"solar panels alone", solar, {}, "Solar panels turn sunlight into electricity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string title = video_title_for(c.text);
    const auto words = words_of(title);
    EXPECT_LE(words.size(), 8u) << title;
    EXPECT_LE(base::text::count_chars(title), 60u) << title;
    // A case with a pinned title stops here: its `later` set is empty, so the check that follows
    // could not succeed.
    if (!c.title.empty()) {
      EXPECT_EQ(title, c.title);
      continue;
    }
    EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const auto& w) { return c.later.count(w); }))
        << title;
    // Sentence case: the part after the colon keeps no capital a sentence
    // start gave it.
    const auto colon = title.find(": ");
    // The index is in bytes: `colon + 2` is the first byte after the colon and space. These texts
    // are plain ASCII, so one byte is one letter. The cast is there because `std::islower` is
    // undefined for negative values, which a plain `char` may hold.
    if (colon != std::string::npos) {
      EXPECT_TRUE(std::islower(static_cast<unsigned char>(title[colon + 2]))) << title;
    }
  }
}

// In each text the second sentence has 14 words, over the limit of 8 for a video title, so only
// the first can be used whole. The filler may open the sentence ("Um,"), in which case the next
// word takes the capital, or stand inside it (", you know,"), in which case its commas go too.
TEST(Titles, AWholeSentenceLosesItsFillersAndItsClosingMark) {
  const struct Case {
    std::string text;
    std::string video_title;
  } cases[] = {
      {"Um, honey bees pollinate almond orchards. Every spring the beekeepers bring their honey "
       "bees to the almond orchards in trucks.",
       "Honey bees pollinate almond orchards"},
      {"Why do honey bees dance? The dance shows the honey bees where the flowers with the best "
       "nectar are.",
       "Why do honey bees dance"},
      {"Honey bees, you know, pollinate almond orchards! Every spring the beekeepers bring their "
       "honey bees to the almond orchards in trucks.",
       "Honey bees pollinate almond orchards"},
  };
  for (const Case& c : cases) EXPECT_EQ(video_title_for(c.text), c.video_title) << c.text;
}

TEST(Titles, StayShortAndNeverStartOrEndOnAFunctionWordButAsAWholeSentence) {
  std::string run_on;
  // Ten words repeated 40 times make 400 words without a single mark, so no sentence end is there
  // to help choose a title.
  for (int i = 0; i < 40; ++i) run_on += "the compost heap needs air and the worms need food ";
  const struct Case {
    const char* name;
    std::string text;
    // Used only by the checks below, to pick the right word lists. The title functions are given
    // the text alone and have to cope with its language themselves.
    std::string language;  // the text's
    // Searched for in the lower-cased title, so it must be written in lower case.
    std::string holds;     // words the clip's title must hold
  } cases[] = {
      {"punctuated",
       "Honey bees pollinate almond orchards. Beekeepers bring honey bees each spring. "
       "Without honey bees the almond orchards fail.",
       "en", "honey bees"},
      {"speech without marks",
       "so um today we look at solar panels on the roof you know solar panels turn light into "
       "power and the inverter turns that power into house current yeah the inverter sits in the "
       "attic",
       "en", "solar panels"},
      {"long run-on", run_on, "en", "heap"},
      {"Spanish",
       "Las abejas polinizan los almendros. Sin abejas los almendros no dan fruto. "
       "Las abejas vuelan de flor en flor.",
       "es", "abejas"},
      {"one long word", std::string(90, 'x'), "en", ""},
      {"fillers around one word", "um uh you know gardening you know um", "en", "gardening"},
      {"a phrase said over and over",
       "bread sourdough bread sourdough bread needs a starter of wild yeast and sourdough bread "
       "rises",
       "en", "sourdough bread"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool clip : {true, false}) {
      const std::string title = clip ? clip_title_for(c.text) : video_title_for(c.text);
      const auto words = words_of(title);
      // `front()` and `back()` below are undefined on an empty vector, so the test has to stop
      // here if there are no words.
      ASSERT_FALSE(words.empty());
      EXPECT_LE(words.size(), clip ? 7u : 8u) << title;
      // Characters are counted, not bytes. The word of 90 letters breaks this limit while keeping
      // the word limit, so it has to be shortened.
      EXPECT_LE(base::text::count_chars(title), 60u) << title;
      // A whole sentence may open or close on a function word, as in "Without honey bees the
      // almond orchards fail". A phrase or a pair of phrases may not.
      if (!is_sentence_of(title, c.text, c.language)) {
        EXPECT_FALSE(is_function_word(words.front(), c.language)) << title;
        EXPECT_FALSE(is_function_word(words.back(), c.language)) << title;
      }
      EXPECT_NE(base::text::to_lower(title).find(c.holds), std::string::npos) << title;
      // No content word may appear twice, so "Bread Sourdough Bread" fails at its third word,
      // where `insert` reports that the word is already there. Function words are left out because
      // a sentence may well repeat "the". `words_of` has lower-cased the words, so case can't hide
      // a repeat.
      std::set<std::string> content;
      for (const auto& w : words) {
        if (!is_function_word(w, c.language)) {
          EXPECT_TRUE(content.insert(w).second) << title;
        }
      }
    }
  }
}

TEST(Titles, OddTextsGiveTitlesWithinTheLimits) {
  const std::string odd[] = {
      "\"\".",
      "A. B. C.",
      "Um. Uh. Um, you know.",
      "Bees!!!??? Bees?! Bees...",
      "\u00abLes abeilles volent.\u00bb \u00abLes abeilles piquent.\u00bb",
      ".\n\n. \u2026 \u3002",
      std::string(200, 'x') + ". " + std::string(200, 'y') + ".",
      "Honey bees, um, , , . Honey bees, uh.",
      "\"Honey bees sting.\" \"Honey bees fly.\"",
      "Caf\u00e9 \u00e9t\u00e9. \xff\xfe Bees. \xe2\x80",
      "\u4e2d\u6587\u53e5\u5b50\u3002\u4e2d\u6587\u53e5\u5b50\uff1f",
  };
  for (const auto& text : odd) {
    for (const bool title_case : {true, false}) {
      // The limit of 20 characters is far below the 60 used elsewhere, which forces cutting even
      // on short texts.
      const TitleShape shape{.max_words = 7, .max_chars = 20, .title_case = title_case};
      // An empty list is accepted here, since some of these texts hold nothing but marks. What is
      // checked is that whatever does come back keeps the limits.
      for (const auto& title : title_candidates(text, "", shape, 6)) {
        EXPECT_FALSE(title.empty()) << text;
        // Characters again, not bytes: the four Chinese characters of one sentence take twelve
        // bytes and still fit.
        EXPECT_LE(base::text::count_chars(title), 20u) << title;
        EXPECT_LE(words_of(title).size(), 7u) << title;
        // One input holds invalid bytes and ends in an unfinished character, and nothing is asked
        // of the encoding of its titles. For valid input, cutting to 20 characters must never
        // split a character.
        if (base::text::is_valid_utf8(text)) {
          EXPECT_TRUE(base::text::is_valid_utf8(title)) << title;
        }
      }
    }
  }
}

TEST(Titles, ClipTitlesAreTitleCasedInEnglishOnly) {
  // English title case leaves "the" in lower case inside the title.
  EXPECT_EQ(clip_title_for("Honey bees pollinate the almond orchards."),
            "Honey Bees Pollinate the Almond Orchards");
  EXPECT_EQ(video_title_for("Honey bees pollinate the almond orchards."),
            "Honey bees pollinate the almond orchards");
  const std::string spanish = "las abejas polinizan los almendros y las abejas aman los almendros";
  // The title has to begin at "abejas", with a capital, and not at the article "las" before it.
  EXPECT_EQ(clip_title_for(spanish).substr(0, 4), "Abej") << clip_title_for(spanish);
  // A capital on "Los" inside the title would mean that title case had been applied to Spanish.
  EXPECT_EQ(clip_title_for(spanish).find(" Los "), std::string::npos);
}

TEST(Titles, CandidatesAreDistinctAndTextsWithoutWordsHaveNone) {
  const std::string text =
      "Honey bees pollinate almond orchards. The printing press spread books. Sourdough bread "
      "needs a starter. Honey bees make honey. The printing press used movable type. Sourdough "
      "bread rises slowly.";
  const auto titles = title_candidates(text, "en", TitleShape{}, 3);
  ASSERT_EQ(titles.size(), 3u);
  // Titles are compared in lower case, so two that differ only in capitals count as one and fail
  // the test.
  std::set<std::string> lower;
  for (const auto& t : titles) lower.insert(base::text::to_lower(t));
  EXPECT_EQ(lower.size(), 3u);
  EXPECT_TRUE(title_candidates("", "en", TitleShape{}, 3).empty());
  EXPECT_TRUE(title_candidates(" ... !! ", "", TitleShape{}, 3).empty());
  // With no words to draw on, the single title is an empty string, so a caller has to be ready for
  // one.
  EXPECT_EQ(clip_title_for(""), "");
}

TEST(Titles, ClipsOnDifferentSubjectsGetDifferentTitles) {
  const std::string clips[] = {
      "The printing press used movable metal type. The printing press made books cheap.",
      "Sourdough bread needs a starter. Feed the sourdough starter every day.",
      "Honey bees pollinate almond orchards. Beekeepers move honey bees each spring.",
  };
  std::set<std::string> titles;
  // Each call is given one text only, so the titles can differ only through what the clips
  // themselves say.
  for (const auto& c : clips) titles.insert(clip_title_for(c));
  EXPECT_EQ(titles.size(), 3u);
}

TEST(Titles, NeitherAFillerOpeningNorTheFirstWordsNorASingleWordWhereAPhraseIsSaid) {
  const std::string texts[] = {
      "Okay so let's talk about tide pools today. At low tide the ocean pulls back from the rocks and "
      "leaves small basins of water behind. Crabs, anemones and small fish live in those basins until the "
      "water comes back. If you visit, step only on bare rock and never pull an animal off its stone.",
      "So let's talk about the cost of a bicycle commute. A good used bicycle costs less than a month of "
      "bus tickets. The tires and the chain wear out, and a tune-up once a year keeps the brakes safe.",
  };
  for (const std::string& text : texts) {
    // The text goes through the same splitting as the title, so the two word lists can be compared
    // position by position.
    const std::vector<std::string> said = words_of(text);
    for (const bool clip : {true, false}) {
      const std::string title = clip ? clip_title_for(text) : video_title_for(text);
      const auto words = words_of(title);
      SCOPED_TRACE(title);
      // A title of one word is refused, since both texts contain longer phrases. Clip titles need
      // at least three words here, video titles two.
      ASSERT_GE(words.size(), clip ? 3u : 2u);
      for (const char* opener : {"okay", "so", "let's"})
        EXPECT_NE(base::text::to_lower(words.front()), opener);
      // This form of `std::equal` reads as many words from `said` as the title has, so `said` must
      // be at least as long. These texts run to dozens of words. It is true when the title is just
      // the opening of the text, such as "Okay so let's talk", and that must not happen.
      EXPECT_FALSE(std::equal(words.begin(), words.end(), said.begin(), [](const auto& a, const auto& b) {
        return base::text::to_lower(a) == base::text::to_lower(b);
      }));
    }
  }
}

}  // namespace
}  // namespace localbackend::language
