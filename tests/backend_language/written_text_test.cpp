/*
 * Checks the steps that turn transcribed words into readable text: closing a sentence, shortening
 * it to a length, dropping filler words and guessing the language. The filler and language checks
 * tokenize the text first, since both work on the tokens together with the text they came from.
 */
#include "language/written_text.h"

#include <gtest/gtest.h>

#include "language/language_detect.h"
#include "language/word_roles.h"

namespace localbackend::language {
namespace {

TEST(WrittenText, SentencesCutsAndFillers) {
  EXPECT_EQ(as_sentence("  so the  bees\nfly "), "So the bees fly.");
  EXPECT_EQ(as_sentence("does it work?"), "Does it work?");
  EXPECT_EQ(as_sentence("éclairs, then"), "Éclairs, then.");
  EXPECT_EQ(as_sentence(""), "");

  // The ellipsis counts towards the limit as one character: "abcdefghij" at 5 keeps four letters
  // plus the mark. A comma left at the cut goes too, and a limit of 0 gives nothing, not even the
  // mark.
  const struct {
    std::string text;
    std::size_t max;
    std::string cut;
  } cuts[] = {
      {"honey bees fly", 20, "honey bees fly"},
      {"honey bees fly far", 12, "honey bees\u2026"},
      {"honey, bees fly far", 9, "honey\u2026"},
      {"abcdefghij", 5, "abcd\u2026"},
      {"abc", 0, ""},
  };
  for (const auto& c : cuts) EXPECT_EQ(cut_at_word(c.text, c.max), c.cut) << c.text << " " << c.max;

  const struct {
    std::string text;
    std::string kept;
  } fillers[] = {
      {"So, um, the bees fly.", "So, the bees fly."},
      {"Um the bees, you know, fly.", "the bees, fly."},
      {"The bees fly, uh.", "The bees fly."},
      {"No fillers here.", "No fillers here."},
  };
  for (const auto& f : fillers) {
    const auto tokens = tokenize(f.text);
    const auto units = sentences(f.text, tokens);
    // Stops here on any other count, because units[0] is read next.
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(without_fillers(f.text, tokens, units[0], filler_flags(tokens, "en")), f.kept);
  }
}

TEST(LanguageGuess, ByFunctionWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"the bees are in the garden and they fly", "en"},
      {"las abejas están en el jardín y vuelan con el sol", "es"},
      {"les abeilles sont dans le jardin et elles volent", "fr"},
      {"die Bienen sind im Garten und sie fliegen nicht", "de"},
      {"zzz qqq", "en"},
      {"", "en"},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(detect_language(text, tokenize(text)), code) << text;
}

}  // namespace
}  // namespace localbackend::language
