// The subtitle clean-up passes and the translation with the model's replies
// scripted at the local backend: every reply is mapped back onto the timed
// words or thrown away, and no word's timing ever changes.

#include <gtest/gtest.h>

#include "app/backend/device_identity.h"
#include "app/backend/local_backend_fixture.h"
#include "app/backend/signed_in_device.h"
#include "app/backend/online.h"
#include "app/session.h"
#include "clips/subtitle_passes/clean.h"
#include "clips/subtitle_passes/translate.h"
#include "support/model_server_stand_in.h"
#include "support/testsupport.h"

namespace tv {
namespace {

using base::json::Json;

TEST(AlignSubsequence, ReplyTokensTakeTheEarliestMatchingWords) {
  using Idx = std::vector<std::size_t>;
  const struct {
    std::vector<std::string> words;
    std::string reply;
    bool ok;
    // Indexes into words, in rising order. A token without letters, such as the dash, is never
    // listed here: an empty reply drops 0 and 2 but not the dash at 1, and "A b!" drops nothing.
    Idx dropped;
  } cases[] = {
      {{"I", "I", "think", "so."}, "I think so.", true, {1}},
      {{"So,", "um,", "we", "start", "now."}, "So we start now.", true, {1}},
      {{"I", "think", "so."}, "I really think so", false, {}},
      {{"a", "\u2014", "b"}, "", true, {0, 2}},
      {{"a", "\u2014", "b"}, " ... \u2014 ", true, {0, 2}},
      {{"a", "\u2014", "b"}, "A b!", true, {}},
      {{"one", "two"}, "two one", false, {}},
  };
  for (const auto& c : cases) {
    const Alignment a = align_subsequence(c.words, c.reply);
    EXPECT_EQ(a.ok, c.ok) << c.reply;
    // The dropped list means something only when the alignment succeeded, so rows that expect a
    // failure leave theirs empty and it is not compared.
    if (c.ok) {
      EXPECT_EQ(a.dropped, c.dropped) << c.reply;
    }
  }
}

// A line break in the reply ends a line, and a longer run of words is cut after every fifth.
TEST(ProposedLines, ReplyLinesCutIntoChunksOfFive) {
  using Lines = std::vector<std::vector<std::string>>;
  // Twelve words on one reply line give chunks of 5, 5 and 2; the remainder stays a short line of
  // its own.
  EXPECT_EQ(proposed_lines("a b c d e f g h i j k l"),
            (Lines{{"a", "b", "c", "d", "e"}, {"f", "g", "h", "i", "j"}, {"k", "l"}}));
  // The carriage return does not stick to "b", and lines that are empty or hold only spaces yield
  // no entry, so callers get no empty lines.
  EXPECT_EQ(proposed_lines("a b\r\nc\n\n  \n d"), (Lines{{"a", "b"}, {"c"}, {"d"}}));
}

// Each piece gets a share of the span by its number of characters, and each one starts where the
// one before it ends. "Hello big world" has 5 + 3 + 5 = 13 characters over 1300 ms, so 100 ms
// each: the cuts fall at 500 and 800.
TEST(SpreadOverSpan, CharacterCountsShareTheSentence) {
  struct Case {
    std::vector<std::string> pieces;
    std::int64_t start, end;
    // In the 1 ms rows the shares round down: "Hallo" has 5 of 9 characters, which is 0 ms, and
    // the last piece runs to the end at 701. An end before the start, as in 900 to 100, is treated
    // like an empty span and becomes 900 to 901.
    std::vector<TimedWord> words;
  } cases[] = {
      {{"Hello", "big", "world"}, 0, 1300, {{"Hello", 0, 500}, {"big", 500, 800}, {"world", 800, 1300}}},
      // Five accented letters weigh five, not ten bytes.
      {{"\u00e9\u00e9\u00e9\u00e9\u00e9", "abcde"}, 1000, 2000,
       {{"\u00e9\u00e9\u00e9\u00e9\u00e9", 1000, 1500}, {"abcde", 1500, 2000}}},
      // A one-word sentence with no length gets a 1 ms span.
      {{"Hallo", "Welt"}, 700, 700, {{"Hallo", 700, 700}, {"Welt", 700, 701}}},
      {{"x"}, 900, 100, {{"x", 900, 901}}},
  };
  for (const auto& c : cases) EXPECT_EQ(spread_over_span(c.pieces, c.start, c.end), c.words);
}

// The lookup is exact and case-sensitive. A code outside the table comes back as it is, so the
// caller always has some text to name the language with, even if that is only "sv".
TEST(LanguageEnglishName, TheTableAndEverythingElseUnchanged) {
  const std::pair<const char*, const char*> cases[] = {
      {"en", "English"}, {"de", "German"},   {"zh", "Chinese"}, {"hi", "Hindi"},
      {"pt", "Portuguese"}, {"DE", "DE"},   {"deu", "deu"},     {"sv", "sv"},
      {"", ""},
  };
  for (auto [code, name] : cases) EXPECT_EQ(language_english_name(code), name) << code;
}

// Builds a line whose words last 400 ms and start 500 ms apart, leaving gaps of 100 ms. With start
// 100, the third word starts at 100 + 2 * 500 = 1100, a number the tests below rely on.
SubtitleLine line(std::vector<std::string> texts, std::uint64_t start = 0, bool hide_first = false) {
  SubtitleLine l;
  for (auto& t : texts) {
    // The emptiness check is evaluated before the word is added, so with hide_first it is true for
    // the first word and for no later one.
    l.words.push_back({start, start + 400, t, hide_first && l.words.empty()});
    start += 500;
  }
  return l;
}

// Flattens the lines into one word list. The line breaks are lost on purpose: a rewrap must leave
// this list equal while the lines themselves change.
std::vector<std::string> texts(const std::vector<SubtitleLine>& lines, bool visible_only = false) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    for (const auto& w : l.words)
      if (!visible_only || !w.hidden) out.push_back(w.text);
  return out;
}

// Gives every test its own home and a signed-in backend. Members are built in the order they are
// declared and destroyed in reverse, so the temporary home exists before the backend starts and
// outlives it.
class ScriptedPasses : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_test::sign_in_this_device(backend_);
  }
  // The next call of `feature` whose user text contains `contains` gets `content`.
  void reply_to(const std::string& feature, const std::string& content,
                const std::string& contains = "") {
    // A scripted reply serves one matching call, so a test that runs a pass twice has to script it
    // twice.
    backend_.control("POST", "/_control/llm-script",
                     Json{{"feature", feature}, {"content", content}, {"contains", contains}});
  }
  // Counts the chat requests the backend has recorded since it started or was last reset,
  // whichever pass sent them.
  std::size_t calls() { return backend_.requests_to("/api/llm/chat").size(); }

  testsupport::TempHome home_;
  backend_test::LocalBackend backend_;
};

TEST_F(ScriptedPasses, TrimHidesOnlyWhatTheReplyDroppedPerSentence) {
  std::vector<SubtitleLine> lines = {line({"I", "I", "think", "so."}),
                                     line({"So,", "um,", "we", "start", "now."}, 3000),
                                     line({"Then", "\u2014", "we", "go."}, 6000)};
  // The sentences are asked in parallel; each reply names its sentence.
  reply_to("subtitle-trim", "I think so.", "I I think");
  // "um," occurs in the second sentence alone, so the reply reaches the right call whatever order
  // the parallel requests arrive in.
  reply_to("subtitle-trim", "So we start now.", "um,");
  reply_to("subtitle-trim", "Then we really go.", "Then");  // adds a word: left untouched
  // The pass edits the lines in place, so a copy is needed to compare timings and texts
  // afterwards.
  const auto before = lines;
  testsupport::DiagCapture diag;
  apply_trim(lines);
  // The third sentence keeps all its words, dash included, because "really" matches none of them.
  // One bad reply does not undo the trims of the other two sentences.
  EXPECT_EQ(texts(lines, true), (std::vector<std::string>{"I", "think", "so.", "So,", "we",
                                                          "start", "now.", "Then", "\u2014", "we",
                                                          "go."}));
  // Of two equal words the later one is hidden, since the reply's "I" is matched to the earliest.
  EXPECT_TRUE(lines[0].words[1].hidden);
  EXPECT_FALSE(lines[0].words[0].hidden);
  EXPECT_TRUE(diag.contains("[clip-subtitles] trim alignment failed for a sentence; left untouched"));
  // Timing and texts are never touched.
  for (std::size_t l = 0; l < lines.size(); ++l)
    for (std::size_t w = 0; w < lines[l].words.size(); ++w) {
      EXPECT_EQ(lines[l].words[w].start_ms, before[l].words[w].start_ms);
      EXPECT_EQ(lines[l].words[w].text, before[l].words[w].text);
    }
}

// Up to four of ten words may go: "a b c d e f" leaves out g to j, which is 4 and is accepted.
// Leaving out five is exactly half and hides nothing. A reply with the foreign word "x" fails the
// alignment before any share is counted.
TEST_F(ScriptedPasses, RedundancyRefusesToHideHalfOrMore) {
  const std::vector<std::string> ten = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  const struct {
    std::string reply;
    std::size_t hidden;
    const char* message;
  } cases[] = {
      {"a b c d e f", 4, nullptr},
      {"a b c d e", 0, "[clip-subtitles] redundancy pass flagged 5/10 words; ignoring (too aggressive)"},
      {"a b x", 0, "[clip-subtitles] redundancy alignment failed; left untouched"},
  };
  for (const auto& c : cases) {
    std::vector<SubtitleLine> lines = {line(ten)};
    reply_to("subtitle-redundant", c.reply);
    testsupport::DiagCapture diag;
    apply_redundancy(lines);
    std::size_t hidden = 0;
    for (const auto& w : lines[0].words) hidden += w.hidden;
    EXPECT_EQ(hidden, c.hidden) << c.reply;
    if (c.message) {
      EXPECT_TRUE(diag.contains(c.message)) << c.reply;
    }
  }
}

// Only visible words are sent, so the two reply tokens land on "dont" and "worry" and the hidden
// word at index 0 is passed over.
TEST_F(ScriptedPasses, PunctuationReplacesTextsOneForOneOrNotAtAll) {
  std::vector<SubtitleLine> lines = {line({"hidden", "dont", "worry"}, 100, true)};
  reply_to("subtitle-punctuation", "Dont worry.");
  apply_punctuation(lines);
  EXPECT_EQ(texts(lines), (std::vector<std::string>{"hidden", "Dont", "worry."}));
  EXPECT_EQ(lines[0].words[2].start_ms, 1100u);

  // The lines already carry the first reply, so the text kept after this mismatch is "Dont
  // worry.", not the wording the test began with.
  reply_to("subtitle-punctuation", "Do not worry.");
  testsupport::DiagCapture diag;
  apply_punctuation(lines);
  EXPECT_EQ(texts(lines), (std::vector<std::string>{"hidden", "Dont", "worry."}));
  EXPECT_TRUE(diag.contains(
      "[clip-subtitles] punctuation pass token mismatch (2 -> 3); keeping original text"));
}

// The reply is used for its line breaks alone. Its tokens must match the visible words in number
// and, one by one, in wording; capitals and punctuation may differ but are not copied into the
// words.
TEST_F(ScriptedPasses, RewrapMovesOnlyTheLineBreaks) {
  SubtitleLine with_hidden = line({"alpha", "beta", "gamma", "delta"});
  // The hidden word goes in at index 1, between "alpha" and "beta". The reply's first line covers
  // those two, so the rewrapped line holds three words.
  with_hidden.words.insert(with_hidden.words.begin() + 1, SubtitleWord{50, 60, "uh", true});
  const struct {
    std::vector<SubtitleLine> lines;
    std::string reply;
    // Words per line after the pass, hidden ones included. Seven words on one reply line become 5
    // and 2. The drift row has the right number of tokens but differs at index 1, counted from
    // zero: "can" against "can't".
    std::vector<std::size_t> sizes;
    const char* message;
  } cases[] = {
      {{line({"one", "two", "three"}), line({"four", "five", "six", "seven"}, 2000)},
       "one two three four five six seven", {5, 2}, nullptr},
      {{line({"we", "can", "not", "stop"})}, "we cannot stop", {4},
       "[clip-subtitles] rewrap token mismatch (4 -> 3); keeping original lines"},
      {{line({"we", "can", "not", "stop"})}, "we can't not stop", {4},
       "[clip-subtitles] rewrap word drift at 1; keeping original lines"},
      // The hidden word stays inside the line of the visible word before it.
      {{with_hidden}, "Alpha, beta.\nGamma delta", {3, 2}, nullptr},
  };
  // Taken by value because the pass rewrites the lines and the table is const.
  for (auto c : cases) {
    const auto words_before = texts(c.lines);
    reply_to("subtitle-rewrap", c.reply);
    testsupport::DiagCapture diag;
    apply_rewrap(c.lines);
    std::vector<std::size_t> sizes;
    for (const auto& l : c.lines) sizes.push_back(l.words.size());
    EXPECT_EQ(sizes, c.sizes) << c.reply;
    EXPECT_EQ(texts(c.lines), words_before) << c.reply;
    if (c.message) {
      EXPECT_TRUE(diag.contains(c.message)) << c.reply;
    }
  }
}

// Nothing scripted: the backend's own rules answer every pass.
TEST_F(ScriptedPasses, BuiltInRulesCleanAClip) {
  // Sixteen words without punctuation: "um" and one "i" go, leaving fourteen, which are then
  // capitalised, closed with a full stop and wrapped as 5, 5 and 4.
  const SubtitlesFile file{2, {line({"so", "um", "i", "i", "think", "we", "should", "go", "to",
                                     "the", "market", "today", "and", "buy", "some", "bread"})}};
  auto progress = base::make_sender_channel<std::string>();
  const SubtitlesFile out = clean_subtitles(file, std::move(progress.sender));
  EXPECT_EQ(texts(out.lines, true),
            (std::vector<std::string>{"So", "I", "think", "we", "should", "go", "to", "the",
                                      "market", "today", "and", "buy", "some", "bread."}));
  // Hidden words are still in the output lines, so the shown text of each line is joined from the
  // visible ones only.
  std::vector<std::string> shown;
  for (const auto& l : out.lines) {
    std::string text;
    for (const auto& w : l.words)
      if (!w.hidden) text += (text.empty() ? "" : " ") + w.text;
    shown.push_back(text);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"So I think we should", "go to the market today",
                                             "and buy some bread."}));
}

// Hidden words do not count towards the thresholds. The redundancy pass joins in at three visible
// words, which brings the calls from three to four.
TEST_F(ScriptedPasses, PassesRunByTheNumberOfVisibleWords) {
  const struct {
    std::vector<SubtitleLine> lines;
    std::size_t calls;
  } cases[] = {
      {{}, 0},
      // One visible word: trim and punctuation; two: trim, punctuation, rewrap.
      {{line({"gone", "Hi"}, 0, true)}, 2},
      {{line({"Hi", "there"})}, 3},
      {{line({"Hi", "there", "friend"})}, 4},
  };
  for (const auto& c : cases) {
    // Clears the recorded requests, so that calls() below counts this row's alone.
    backend_.reset();
    SubtitlesFile file{7, c.lines};
    auto progress = base::make_sender_channel<std::string>();
    const SubtitlesFile out = clean_subtitles(file, std::move(progress.sender));
    EXPECT_EQ(calls(), c.calls);
    // Cleaning keeps the version of the file it was given, whereas a translation starts again at
    // 1.
    EXPECT_EQ(out.version, 7u);
    std::vector<std::string> steps;
    while (auto s = progress.receiver->try_recv()) steps.push_back(*s);
    // All four steps are announced even when a pass has too little text to ask the model, so
    // progress shown to the user always runs through to 4/4.
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "Trimming filler words (1/4)", "Removing redundant lines (2/4)",
                         "Fixing punctuation (3/4)", "Rewrapping lines (4/4)"}));
    if (c.lines.empty()) {
      EXPECT_EQ(out, file);
    }
  }
}

// One failing sentence fails the whole translation; there is no result with some lines translated
// and others not.
TEST_F(ScriptedPasses, TranslationIsAllOrNothing) {
  const SubtitlesFile source{3, {line({"Hello", "world."}), line({"gone", "again"}, 2000, true)}};
  // The backend's offline translator, with the pair the install step adds.
  auto done = translate_subtitles(source, language_english_name("es"));
  ASSERT_TRUE(done.ok()) << done.error().chain();
  // The translation is a new file, so it does not take over the source's version 3.
  EXPECT_EQ(done->version, 1u);
  // The hidden "gone" is not sent, so it cannot come back in the translation.
  EXPECT_EQ(texts(done->lines, true), (std::vector<std::string>{"Hola", "Mundo.", "Otra", "vez"}));
  for (const auto& l : done->lines)
    for (const auto& w : l.words) EXPECT_FALSE(w.hidden);
  const auto requests = backend_.requests_to("/api/llm/chat");
  // One request per sentence: "Hello world." and "again".
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].body.find("into Spanish."), std::string::npos);

  // No pair: the whole translation fails with what the user can do about it.
  auto german = translate_subtitles(source, language_english_name("de"));
  ASSERT_FALSE(german.ok());
  EXPECT_EQ(german.error().message(),
            "No offline translation from English to German here; name a model server to "
            "translate it.");

  // A reply of nothing but spaces counts as empty and is an error; otherwise the sentence would
  // silently vanish from the translated subtitles.
  reply_to("subtitle-translate", "   ", "Hello");
  auto empty = translate_subtitles(source, "sv");
  ASSERT_FALSE(empty.ok());
  EXPECT_NE(empty.error().message().find("empty translation reply for sentence: "),
            std::string::npos);
  EXPECT_NE(backend_.requests_to("/api/llm/chat").back().body.find("into sv."), std::string::npos);

  backend_.reset();
  // Without words there is nothing to ask, so the call succeeds without a request, and even here
  // the version is 1 rather than the source's 4.
  auto nothing = translate_subtitles(SubtitlesFile{4, {}}, "German");
  ASSERT_TRUE(nothing.ok());
  EXPECT_EQ(*nothing, (SubtitlesFile{1, {}}));
  EXPECT_TRUE(backend_.requests_to("/api/llm/chat").empty());
}

// A hidden word is never sent nor brought back, and a sentence over two
// lines keeps its break when it has words enough for both.
TEST_F(ScriptedPasses, TranslationLeavesHiddenWordsOutAndKeepsTheLineBreaks) {
  // The first sentence runs over two lines, because only "now." ends it. Its visible words number
  // three and two, and these are the proportions in which the reply is shared out.
  const SubtitlesFile source{1, {line({"yeah", "so", "we", "start"}, 0, true),
                                 line({"right", "now."}, 2000),
                                 line({"Good."}, 3000)}};
  // The text to match is the sentence as sent: visible words of both lines joined by spaces, with
  // neither "yeah" nor the line break.
  reply_to("subtitle-translate", "Así que empezamos ahora mismo.", "so we start right now.");
  reply_to("subtitle-translate", "Bien.", "Good.");
  auto done = translate_subtitles(source, "Spanish");
  ASSERT_TRUE(done.ok()) << done.error().chain();
  for (const auto& r : backend_.requests_to("/api/llm/chat"))
    EXPECT_EQ(r.body.find("yeah"), std::string::npos) << r.body;
  ASSERT_EQ(done->lines.size(), 3u);
  // Five reply words over parts of three and two visible words split as 3 and 2.
  EXPECT_EQ(texts({done->lines[0]}), (std::vector<std::string>{"Así", "que", "empezamos"}));
  EXPECT_EQ(texts({done->lines[1]}), (std::vector<std::string>{"ahora", "mismo."}));
  // Each line's words stay within its source line's shown words.
  EXPECT_EQ(done->lines[0].words.front().start_ms, 500u);
  // "so" starts at 500 and "start" ends at 1500 + 400 = 1900. The time of the hidden "yeah", 0 to
  // 400, stays unused.
  EXPECT_EQ(done->lines[0].words.back().end_ms, 1900u);
  EXPECT_EQ(done->lines[1].words.front().start_ms, 2000u);

  // Too few words to keep both lines: the larger part's line takes them.
  reply_to("subtitle-translate", "Empezamos.", "so we start right now.");
  reply_to("subtitle-translate", "Bien.", "Good.");
  auto short_reply = translate_subtitles(source, "Spanish");
  ASSERT_TRUE(short_reply.ok()) << short_reply.error().chain();
  // The single word goes to the first line, whose part is three words against two, and the second
  // line is left out instead of being kept empty. With "Good." that makes two lines.
  ASSERT_EQ(short_reply->lines.size(), 2u);
  EXPECT_EQ(texts({short_reply->lines[0]}), (std::vector<std::string>{"Empezamos."}));
  EXPECT_EQ(short_reply->lines[0].words.front().start_ms, 500u);
}

// With a model server named, the program's translation goes to it: German,
// which no offline pair here translates, comes back from the server.
TEST(NamedModelServer, TranslatesThroughTheServer) {
  testsupport::TempHome home;
  testsupport::ModelServerStandIn stand_in;
  backend_test::LocalBackend::Options options;
  options.args = {"--llm-url", stand_in.url(), "--llm-model", "test-chat"};
  backend_test::LocalBackend backend(options);
  backend_test::sign_in_this_device(backend);
  stand_in.queue({{"chat", Json::array({{{"behaviour", "think"}, {"answer", "Hallo Welt."}}})}});

  const SubtitlesFile source{3, {line({"Hello", "world."})}};
  auto done = translate_subtitles(source, language_english_name("de"));
  ASSERT_TRUE(done.ok()) << done.error().chain();
  EXPECT_EQ(texts(done->lines), (std::vector<std::string>{"Hallo", "Welt."}));
  const Json seen = stand_in.requests();
  // One sentence makes exactly one request, sent with the model name from the start arguments.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].value("path", ""), "/v1/chat/completions");
  EXPECT_EQ(seen[0]["json"].value("model", ""), "test-chat");
}

}  // namespace
}  // namespace tv
