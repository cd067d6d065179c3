#include "language/titles.h"

#include <gtest/gtest.h>

#include <set>

#include "base/unicode.h"
#include "language/stop_words.h"

namespace localbackend::language {
namespace {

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

bool is_function_word(const std::string& lower, std::string_view language) {
  return stop_words(language).count(lower) || filler_words(language).count(lower);
}

TEST(Titles, StayShortAndNeverStartOrEndOnAFunctionWord) {
  std::string run_on;
  for (int i = 0; i < 40; ++i) run_on += "the compost heap needs air and the worms need food ";
  const struct Case {
    const char* name;
    std::string text;
    std::string language;  // the text's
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
      {"long run-on", run_on, "en", "compost heap"},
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
      ASSERT_FALSE(words.empty());
      EXPECT_LE(words.size(), clip ? 7u : 8u) << title;
      EXPECT_LE(base::text::count_chars(title), 60u) << title;
      EXPECT_FALSE(is_function_word(words.front(), c.language)) << title;
      EXPECT_FALSE(is_function_word(words.back(), c.language)) << title;
      EXPECT_NE(base::text::to_lower(title).find(c.holds), std::string::npos) << title;
      std::set<std::string> content;
      for (const auto& w : words) {
        if (!is_function_word(w, c.language)) {
          EXPECT_TRUE(content.insert(w).second) << title;
        }
      }
    }
  }
}

TEST(Titles, ClipTitlesAreTitleCasedInEnglishOnly) {
  EXPECT_EQ(clip_title_for("Honey bees pollinate the almond orchards."),
            "Honey Bees Pollinate the Almond Orchards");
  EXPECT_EQ(video_title_for("Honey bees pollinate the almond orchards."),
            "Honey bees pollinate the almond orchards");
  const std::string spanish = "las abejas polinizan los almendros y las abejas aman los almendros";
  EXPECT_EQ(clip_title_for(spanish).substr(0, 4), "Abej") << clip_title_for(spanish);
  EXPECT_EQ(clip_title_for(spanish).find(" Los "), std::string::npos);
}

TEST(Titles, CandidatesAreDistinctAndTextsWithoutWordsHaveNone) {
  const std::string text =
      "Honey bees pollinate almond orchards. The printing press spread books. Sourdough bread "
      "needs a starter. Honey bees make honey. The printing press used movable type. Sourdough "
      "bread rises slowly.";
  const auto titles = title_candidates(text, "en", TitleShape{}, 3);
  ASSERT_EQ(titles.size(), 3u);
  std::set<std::string> lower;
  for (const auto& t : titles) lower.insert(base::text::to_lower(t));
  EXPECT_EQ(lower.size(), 3u);
  EXPECT_TRUE(title_candidates("", "en", TitleShape{}, 3).empty());
  EXPECT_TRUE(title_candidates(" ... !! ", "", TitleShape{}, 3).empty());
  EXPECT_EQ(clip_title_for(""), "");
}

TEST(Titles, ClipsOnDifferentSubjectsGetDifferentTitles) {
  const std::string clips[] = {
      "The printing press used movable metal type. The printing press made books cheap.",
      "Sourdough bread needs a starter. Feed the sourdough starter every day.",
      "Honey bees pollinate almond orchards. Beekeepers move honey bees each spring.",
  };
  std::set<std::string> titles;
  for (const auto& c : clips) titles.insert(clip_title_for(c));
  EXPECT_EQ(titles.size(), 3u);
}

}  // namespace
}  // namespace localbackend::language
