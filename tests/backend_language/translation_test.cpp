/*
 * Covers offline translation from detecting the source language, through choosing an Apertium
 * direction and reading its pipeline line, to escaping text for the running programs and cleaning
 * what they return. The parsing and text steps are tested on plain strings. `ApertiumPipeline` is
 * tested with ordinary Unix programs, and `ApertiumTranslator` first with a program that does not
 * exist and then with the real engine, so the last test needs Apertium and its language pairs
 * installed.
 */
#include <gtest/gtest.h>

#include <thread>

#include "language/apertium_stream.h"
#include "language/apertium_translator.h"
#include "language/language_detect.h"
#include "language/language_names.h"

namespace localbackend::language {
namespace {

TEST(DetectLanguage, TellsLanguagesFromTheirFunctionWords) {
  struct Case {
    const char* text;
    const char* language;
  } cases[] = {
      {"I think we should go to the market before it closes.", "en"},
      {"Creo que deberíamos ir al mercado antes de que cierre.", "es"},
      {"Crec que els nens són amb la seva mare, però no ho sé.", "ca"},
      {"Je pense que nous devrions aller au marché avant qu'il ferme.", "fr"},
      {"Ich denke, wir sollten zum Markt gehen, bevor er schließt.", "de"},
      {"Penso che dovremmo andare al mercato prima che chiuda.", "it"},
      {"Ik denk dat we naar de markt moeten gaan voordat hij sluit.", "nl"},
      {"No.", "en"},            // in several lists: English wins the tie
      {"Xylophone zebra.", "en"},  // in none: the fallback
      {"", "en"},
  };
  for (const auto& c : cases) EXPECT_EQ(detect_language(c.text), c.language) << c.text;
  // The second argument is the fallback: no word here is in a list, so it is returned in place of
  // English.
  EXPECT_EQ(detect_language("Zebra quartz.", "es"), "es");
}

TEST(LanguageNames, ByEitherCodeAndByNameInAnyCase) {
  // Checked first because two failed lookups would both be null and would pass the comparison
  // below as equal. Those comparisons are of pointers, so both codes and the name must lead to the
  // same entry.
  ASSERT_NE(language_by_code("spa"), nullptr);
  EXPECT_EQ(language_by_code("spa"), language_by_code("es"));
  EXPECT_EQ(language_by_english_name("spanish"), language_by_code("es"));
  EXPECT_EQ(language_by_code("xx"), nullptr);
  EXPECT_EQ(language_by_english_name("Klingon"), nullptr);
}

TEST(DirectionBetween, EitherCodeFormAndVariantsOnlyAsALastResort) {
  const auto listed = parse_directions("  cat-eng\n  cat-eng_US\n  en-gl\n  eng-spa\n"
                                       "  spa-eng_US\n  eo-en-j\n  en-eo\n");
  struct Case {
    const char* from;
    const char* to;
    // A plain name wins over a variant: ca to en takes cat-eng although cat-eng_US is listed too.
    // With only spa-eng_US listed, es to en takes that. The three-part eo-en-j does not serve eo
    // to en, and en-gl is not read backwards for gl to en.
    std::optional<std::string> direction;
  } cases[] = {
      {"en", "es", "eng-spa"},   {"en", "gl", "en-gl"},         {"ca", "en", "cat-eng"},
      {"es", "en", "spa-eng_US"}, {"en", "eo", "en-eo"},        {"eo", "en", std::nullopt},
      {"en", "de", std::nullopt}, {"gl", "en", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(direction_between(listed, *language_by_code(c.from), *language_by_code(c.to)),
              c.direction)
        << c.from << "-" << c.to;
}

TEST(ParsePipeline, ProgramsAndArgumentsOfAModeLine) {
  // `$1` becomes `-n` and `$2` disappears, so `-g` is followed directly by the file. Quotes are
  // removed but keep a path with a space, '/data/a b.prob', as one argument.
  const auto stages = parse_pipeline(
      "lt-proc -z '/data/eng-spa.automorf.bin' | apertium-tagger -z -g $2 '/data/a b.prob' | "
      "lt-proc -z $1 '/data/eng-spa.autogen.bin'\n");
  ASSERT_EQ(stages.size(), 3u);
  EXPECT_EQ(stages[0], (std::vector<std::string>{"lt-proc", "-z", "/data/eng-spa.automorf.bin"}));
  EXPECT_EQ(stages[1], (std::vector<std::string>{"apertium-tagger", "-z", "-g", "/data/a b.prob"}));
  EXPECT_EQ(stages[2],
            (std::vector<std::string>{"lt-proc", "-z", "-n", "/data/eng-spa.autogen.bin"}));

  // What a shell would read otherwise is refused, never run.
  for (const char* line : {"lt-proc a > out", "lt-proc $(rm x)", "lt-proc `id`", "a | | b",
                           "a |", "", "lt-proc 'unclosed", "a; b", "a && b", "a \"q\"", "a $"})
    EXPECT_TRUE(parse_pipeline(line).empty()) << line;
}

TEST(StreamFormat, EscapesGoInAndComeOutAsPlainText) {
  struct Case {
    const char* in;
    const char* stream;
  } into[] = {
      {"Hello world.", "Hello world. "},
      {"a/b <c> [d] ^e$ {f} \\g", "a\\/b \\<c\\> \\[d\\] \\^e\\$ \\{f\\} \\\\g "},
      {"*star* #tag @home ~x", "star tag home x "},
      {"two\nlines", "two lines "},
      {"", " "},
  };
  for (const auto& c : into) EXPECT_EQ(to_stream(c.in), c.stream) << c.in;

  struct Back {
    const char* out;
    const char* plain;
  } back[] = {
      {"Hola Mundo. ", "Hola Mundo."},
      {" Hola, esto es vídeo a escaso . ", "Hola, esto es vídeo a escaso."},
      {"El *zorblax es #ir @casa", "El zorblax es ir casa"},
      {"a\\/b \\[c\\] \\\\d", "a/b [c] \\d"},
      {"Fin.[][\n]", "Fin."},
      {"¿ Dónde está ?", "¿ Dónde está?"},
      {"", ""},
  };
  for (const auto& c : back) EXPECT_EQ(from_stream(c.out), c.plain) << c.out;
}

// Stand-in pipelines of ordinary programs show how a warm pipeline behaves
// without any pair installed.
TEST(ApertiumPipeline, AnswersChunkByChunkAndFailsWhenItStallsOrEnds) {
  auto echo = ApertiumPipeline::start({{"cat"}, {"cat"}});
  ASSERT_TRUE(echo.ok()) << echo.error().chain();
  // A chunk larger than the pipes hold is written while its output is read.
  for (const std::string& chunk : {std::string("one "), std::string(200'000, 'x')}) {
    auto reply = (*echo)->ask({chunk}, std::chrono::seconds(10));
    ASSERT_TRUE(reply.ok()) << reply.error().chain();
    EXPECT_EQ(*reply, std::vector<std::string>{chunk});
  }
  // A batch: every chunk's reply, in order.
  const std::vector<std::string> batch = {"a ", "b ", "", "c "};
  // The empty chunk gets an empty reply of its own, which keeps replies lined up with their
  // chunks. A failed call turns into an empty list and so fails the comparison.
  EXPECT_EQ((*echo)->ask(batch, std::chrono::seconds(10)).value_or({}), batch);

  // `tr` holds its output until its input ends: no chunk comes back.
  auto stalled = ApertiumPipeline::start({{"cat"}, {"tr", "a", "b"}});
  ASSERT_TRUE(stalled.ok());
  auto late = (*stalled)->ask({"a "}, std::chrono::milliseconds(200));
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().message(), "the offline translator took too long");

  // `true` exits without reading its input. Starting still succeeds because the program exists,
  // and the failure shows only when a chunk is sent. A program that can't be found, as at the end
  // of this test, fails at the start already.
  auto ended = ApertiumPipeline::start({{"cat"}, {"true"}});
  ASSERT_TRUE(ended.ok());
  auto gone = (*ended)->ask({"a "}, std::chrono::seconds(10));
  ASSERT_FALSE(gone.ok());

  EXPECT_FALSE(ApertiumPipeline::start({{"cat"}, {"tv-no-such-stage"}}).ok());
}

TEST(ApertiumTranslator, MissingDirectionsSayWhatToDo) {
  // A missing program means an empty list of directions, and the failure is reported later by
  // `translate`.
  ApertiumTranslator none({.program = "tv-no-such-apertium"});
  EXPECT_TRUE(none.directions().empty());
  struct Case {
    const char* text;
    const char* target;
    // The source language in the message is the one detected from the text. The target is named as
    // the caller gave it, even when it is no known language, like Klingon.
    const char* message;
  } cases[] = {
      {"I think we can go now.", "German",
       "No offline translation from English to German here; name a model server to translate it."},
      {"I think we can go now.", "Spanish",
       "No offline translation from English to Spanish here; name a model server to translate "
       "it."},
      {"We go.", "Klingon",
       "No offline translation from English to Klingon here; name a model server to translate "
       "it."},
  };
  for (const auto& c : cases) {
    auto r = none.translate(c.text, c.target);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.message);
  }
  // Already in the target language, or no words at all: nothing to run.
  EXPECT_EQ(none.translate(" I think so. ", "English").value_or(""), "I think so.");
  EXPECT_EQ(none.translate(" ♪ … ", "German").value_or(""), "♪ …");
}

// The real engine and the pairs the install step puts in.
TEST(ApertiumTranslator, TranslatesThroughTheInstalledPairs) {
  ApertiumTranslator translator;
  ASSERT_FALSE(translator.directions().empty()) << "apertium -l lists no directions";
  struct Case {
    const char* text;
    const char* target;
    // These are the engine's own literal renderings, awkward grammar included, so different pair
    // data may change them.
    const char* expected;
  } cases[] = {
      {"Where is the cat?", "Spanish", "Dónde es el gato?"},
      {"Where is the cat?", "Catalan", "On és el gat?"},
      {"Where is the cat?", "Galician", "Onde é o gato?"},
      {"Where is the cat?", "Esperanto", "Kie estas la kato?"},
      {"¿Dónde está el gato?", "English", "Where it is the cat?"},
  };
  for (const auto& c : cases) {
    auto r = translator.translate(c.text, c.target);
    ASSERT_TRUE(r.ok()) << c.target << ": " << r.error().chain();
    EXPECT_EQ(*r, c.expected) << c.target;
  }

  // Many requests at once take turns on the one warm pipeline.
  std::vector<std::thread> threads;
  // Sized before any thread starts, because the threads write into it by reference. Each writes
  // only its own element, so no lock is needed here.
  std::vector<std::string> replies(8);
  // The index is captured by value, since the loop goes on changing it while the threads run. A
  // failed translation is stored as "failed" and shows up in the comparison at the end.
  for (std::size_t i = 0; i < replies.size(); ++i)
    threads.emplace_back([&, i] {
      replies[i] = translator.translate("The house is big.", "Spanish").value_or("failed");
    });
  // The replies may be read only after every thread has finished writing.
  for (auto& t : threads) t.join();
  for (const auto& r : replies) EXPECT_EQ(r, "La casa es grande.");
}

}  // namespace
}  // namespace localbackend::language
