/*
 * Checks the rules that turn a transcript into subtitle lines: splitting words into balanced
 * lines, reading the line limits from a prompt, trimming hesitations and repairing punctuation.
 * Apart from the limits, the functions take and return lists of words, so `words` splits the
 * readable input and `joined` or `shown` puts the result back into a string to compare. Each test
 * is independent of the others.
 */
#include <gtest/gtest.h>

#include "base/unicode.h"
#include "language/filler_trim.h"
#include "language/line_balance.h"
#include "language/punctuation_rules.h"

namespace localbackend::language {
namespace {

// Copies each piece into a string of its own, so the result does not depend on the lifetime of
// `text`.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  for (auto w : base::text::split_white_space(text)) out.emplace_back(w);
  return out;
}

std::string joined(const std::vector<std::string>& ws) {
  std::string out;
  for (const auto& w : ws) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Lines as "a b | c d".
std::string shown(const std::vector<std::vector<std::string>>& lines) {
  std::string out;
  for (const auto& l : lines) out += (out.empty() ? "" : " | ") + joined(l);
  return out;
}

TEST(BalanceLines, BreaksAtClausesAndEvensTheRest) {
  struct Case {
    const char* text;
    std::size_t max_words;
    const char* lines;
  } cases[] = {
      // The prompt's own examples: a clause mark always ends its line.
      {"I went to the store, then I came home.", 5, "I went to the store, | then I came home."},
      {"Look, this is what I mean.", 5, "Look, | this is what I mean."},
      {"It's fast, cheap, and reliable.", 5, "It's fast, | cheap, | and reliable."},
      // Six words: three and three, not five and a stray one.
      {"we planted beans in the garden", 5, "we planted beans | in the garden"},
      // Seven: four and three, the break before the preposition.
      {"we planted green beans in the garden", 5, "we planted green beans | in the garden"},
      // Not "the | door": an article leans on its noun.
      {"they opened the door slowly", 3, "they opened | the door slowly"},
      {"one", 5, "one"},
      {"", 5, ""},
  };
  // The character limit of 42 is longer than any text in the table, so these breaks come from the
  // word limit and the wording alone.
  for (const auto& c : cases)
    EXPECT_EQ(shown(balance_lines(words(c.text), {.max_words = c.max_words, .max_chars = 42})),
              c.lines)
        << c.text;
}

TEST(BalanceLines, KeepsEveryWordInOrderWithinTheLimits) {
  const auto input = words(
      "so today we are going to look at how the garden changes through the year and why some "
      "plants come back every spring while others need to be planted again by hand");
  // Five words of this text can exceed 24 characters, so here both limits have to hold at once.
  const LineLimits limits{.max_words = 5, .max_chars = 24};
  const auto lines = balance_lines(input, limits);
  std::vector<std::string> flat;
  for (const auto& l : lines) {
    EXPECT_LE(l.size(), 5u);
    // `size()` counts bytes, which equals characters here because the input is plain ASCII.
    EXPECT_LE(joined(l).size(), 24u) << joined(l);
    // Filling each line greedily could leave a single word over at the end; no line may be that
    // short when its words fit with others.
    EXPECT_GT(l.size(), 1u) << joined(l);
    flat.insert(flat.end(), l.begin(), l.end());
  }
  // Joining the lines back together must give the input exactly, which catches a word that was
  // lost, doubled or moved.
  EXPECT_EQ(flat, input);

  // A word longer than the limit gets a line of its own rather than none.
  EXPECT_EQ(shown(balance_lines(words("a supercalifragilistic b"), {.max_words = 5, .max_chars = 8})),
            "a | supercalifragilistic | b");
}

TEST(LineLimits, ReadFromThePrompt) {
  struct Case {
    const char* prompt;
    // The empty prompt shows the defaults, 5 words and 42 characters. Each limit is read
    // separately, so a prompt may change one and leave the other. A request for 3 words is
    // followed, but one for 7 still gives 5.
    std::size_t words, chars;
  } cases[] = {
      {"Segment it into lines with NO MORE THAN 5 words per line.", 5, 42},
      {"Never put more than 7 words on a line; at most 32 characters a line.", 5, 32},
      {"Lines of no more than 3 words and 20 characters.", 3, 20},
      {"", 5, 42},
  };
  for (const auto& c : cases) {
    const auto l = line_limits_from_prompt(c.prompt);
    EXPECT_EQ(l.max_words, c.words) << c.prompt;
    EXPECT_EQ(l.max_chars, c.chars) << c.prompt;
  }
}

TEST(TrimFillers, DropsHesitationsRepeatsAndFalseStarts) {
  struct Case {
    const char* language;
    const char* text;
    // What remains is not repaired: "You know, it works." becomes "it works." with its small
    // letter. A doubled word is not always a stumble either: "I I" loses one, while "the the" and
    // "that that" stay. Repeated phrases collapse too, so "we we were we were going" ends as "we
    // were going".
    const char* kept;
  } cases[] = {
      {"en", "I I think so.", "I think so."},
      {"en", "the the house is big", "the house is big"},
      {"en", "So, um, we start now.", "So, we start now."},
      {"en", "Uh we we were we were going home", "we were going home"},
      {"en", "I think I think it works.", "I think it works."},
      {"en", "wh- what did you say", "what did you say"},
      {"en", "It was, you know, great.", "It was, great."},
      {"en", "You know, it works.", "it works."},
      // Not fillers where they carry meaning.
      {"en", "Do you know him?", "Do you know him?"},
      {"en", "I know that that works.", "I know that that works."},
      {"en", "what I mean is simple", "what I mean is simple"},
      {"en", "I'm gonna go", "I'm gonna go"},
      // Per language: "er" is a German pronoun, "euh" a French hesitation.
      {"de", "er hat äh keine Zeit", "er hat keine Zeit"},
      {"fr", "euh je pense que oui", "je pense que oui"},
      {"es", "eh bueno vamos vamos a casa", "bueno vamos a casa"},
      {"en", "um uh", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(joined(trim_fillers(words(c.text), c.language)), c.kept) << c.text;
}

TEST(Punctuate, RulesKeepTheTokenCount) {
  struct Case {
    const char* language;
    const char* text;
    // Marks are attached to words, never added as tokens: "tried" becomes "tried,". A comma at the
    // very end gives way to the full stop, a closing mark already there is kept, and "DONT" in
    // capitals is not given an apostrophe. In the Spanish case "i" stays small, since the English
    // pronoun rule does not apply.
    const char* fixed;
  } cases[] = {
      {"en", "i think its fine", "I think its fine."},
      {"en", "dont worry we cant lose", "Don't worry we can't lose."},
      {"en", "where are you going", "Where are you going?"},
      {"en", "it works. is it fast", "It works. Is it fast?"},
      {"en", "i tried but it failed", "I tried, but it failed."},
      {"en", "we wanted it but,", "We wanted it but."},
      {"en", "Hello world!", "Hello world!"},
      {"en", "Dont go", "Don't go."},
      {"en", "DONT go", "DONT go."},
      {"en", "i'm here", "I'm here."},
      // Other languages: capitals and the closing mark only.
      {"es", "hola a todos. vamos i venimos", "Hola a todos. Vamos i venimos."},
      {"en", "", ""},
      {"en", "\xe5, x", "\xe5, x."},  // not UTF-8: left as it is
  };
  for (const auto& c : cases) {
    const auto in = words(c.text);
    const auto out = punctuate(in, c.language);
    // One token out for each token in lets a caller match results to the input words by index.
    // Comparing the joined text alone would miss a token that had been split in two at a space.
    EXPECT_EQ(out.size(), in.size()) << c.text;
    EXPECT_EQ(joined(out), c.fixed) << c.text;
  }
}

}  // namespace
}  // namespace localbackend::language
