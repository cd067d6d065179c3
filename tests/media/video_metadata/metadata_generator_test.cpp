/*
 * Tests the generator that asks a language model for a video's summary, title alternatives or
 * chapters and stores the accepted text. The first tests take the pure steps one by one: cutting,
 * timestamps, reply checks, anchoring chapters and the schema. The MetadataRun tests then drive
 * whole runs against a local backend, from transcript through request, check and retry to the
 * saved entry. They judge a run by the stored file, the request bodies and the diagnostic lines.
 * Scripted replies are used up in order and must be queued before the run.
 */
#include "media/video_metadata/metadata_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app/backend/device_identity.h"
#include "app/backend/local_backend_fixture.h"
#include "app/backend/online.h"
#include "app/session.h"
#include "app/workspaces.h"
#include "base/unicode.h"
#include "media/library/video_info.h"
#include "media/transcript_file.h"
#include "media/video_metadata/metadata_file.h"
#include "media/video_metadata/metadata_settings.h"
#include "media/media_fixtures.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Folds both outcomes into one string, so a table can expect a text or a rejection in the same
// column.
std::string text_of(const Finished& f) {
  return std::holds_alternative<std::string>(f) ? std::get<std::string>(f)
                                                : "REJECTED: " + std::get<Rejected>(f).reason;
}

// The cap counts characters and includes the ellipsis: "abcdefghijklmnop" with cap 10 keeps nine
// letters plus the mark. A sentence that fills the room is kept without a mark. One that ends
// early, like "ab.", is passed over for the last word break, giving "ab. de…". A cap of 0 means no
// limit, and the text is just trimmed.
TEST(TruncateToCap, CutsAtASentenceOrAWord) {
  struct Case {
    std::string text;
    std::uint32_t cap;
    std::string expected;
  } cases[] = {
      {"  short  ", 10, "short"},
      {"Ninechars. And then more text.", 10, "Ninechars."},
      {"abcdefghijklmnop", 10, "abcdefghi\u2026"},
      {"ab. de fghijklmno", 10, "ab. de\u2026"},
      {"Hi. Then a much longer sentence follows here", 10, "Hi. Then\u2026"},
      {"  keep everything  ", 0, "keep everything"},
      {"\u00e9\u00e9\u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 8, "\u00e9\u00e9\u00e9\u00e9\u00e9\u2026"},
  };
  for (const auto& c : cases) {
    const std::string out = truncate_to_cap(c.text, c.cap);
    EXPECT_EQ(out, c.expected) << c.text;
    if (c.cap) {
      // Counted in characters because é and the ellipsis each take more than one byte in UTF-8.
      EXPECT_LE(base::text::count_chars(out), c.cap) << c.text;
    }
  }
}

TEST(ChapterTimestamp, MinutesBelowAnHourThenHours) {
  // Fractions of a second are dropped, not rounded: 83'500 ms gives 1:23, and 3'599'999 ms stays
  // at 59:59 instead of becoming an hour. Negative times count as zero.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0:00"},          {83'500, "1:23"},        {3'599'999, "59:59"},
      {3'600'000, "1:00:00"}, {-5'000, "0:00"},      {36'061'000, "10:01:01"}};
  for (auto [ms, text] : cases) EXPECT_EQ(chapter_timestamp(ms), text) << ms;
}

// A text of exactly the cap passes and one more character fails, after trimming. Among titles,
// entries that are too long, blank or not strings are skipped, and at least three must remain. "A"
// and "a" both stay, so this step does not remove repeats. Chapters are refused here because they
// need the transcript's words to get their times.
TEST(FormatResponse, RulesOfSummaryAndTitles) {
  const std::string at_cap(10, 'a'), over_cap(11, 'a');
  struct Case {
    MetadataField field;
    Json reply;
    std::string expected;
  } cases[] = {
      {MetadataField::Summary, {{"summary", "  " + at_cap + " "}}, at_cap},
      {MetadataField::Summary, {{"summary", over_cap}}, "REJECTED: summary 11 chars > cap 10"},
      {MetadataField::Summary, {{"summary", "  "}}, "REJECTED: empty summary"},
      {MetadataField::Summary, {{"other", 1}}, "REJECTED: empty summary"},
      {MetadataField::TitleAlternatives,
       {{"titles", {"A", over_cap, "b", " ", "a", 3, "C"}}},
       "- A\n- b\n- a\n- C"},
      {MetadataField::TitleAlternatives, {{"titles", {"A", over_cap, "b"}}},
       "REJECTED: only 2 titles within cap 10"},
      {MetadataField::Chapters, {{"chapters", Json::array()}},
       "REJECTED: Chapters must be finalised via snap_chapters, not format_response"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text_of(format_response(c.field, c.reply, 10)), c.expected) << c.reply.dump();
}

// A transcript of 60 words "w0".."w59", word k starting at k seconds.
Json sixty_words() {
  Json words = Json::array();
  std::string text;
  for (int k = 0; k < 60; ++k) {
    // The capital and the comma differ from the plain "w0" form in the text, so matching works
    // only if the words are normalised to tokens first.
    words.push_back({{"w", "W" + std::to_string(k) + ","}, {"s", k * 1000}});
    text += (k ? " w" : "w") + std::to_string(k);
  }
  words.push_back({{"w", "--"}, {"s", 99}});  // no match token: left out
  return {{"text", text}, {"words", words}};
}

// Three subjects in turn, as the recogniser writes them (no marks), word k
// starting at k seconds.
Json three_subjects() {
  const std::string text =
      "today we look at honey bees and almond orchards every spring beekeepers bring honey bees "
      "to the almond orchards and the honey bees carry pollen from tree to tree without honey "
      "bees the almond orchards give no almonds "
      "next the printing press the printing press used movable metal type and the printing "
      "press made books cheap printing presses soon ran in every city and the printing press "
      "spread new ideas everywhere "
      "last sourdough bread sourdough bread needs a starter of wild yeast you feed the sourdough "
      "starter flour and water and the sourdough bread rises slowly for a whole night";
  Json words = Json::array();
  int k = 0;
  for (auto w : base::text::split_white_space(text)) words.push_back({{"w", w}, {"s", 1000 * k++}});
  return {{"text", text}, {"words", words}};
}

Json chapter(const std::string& words, const std::string& title) {
  return {{"start_words", words}, {"title", title}};
}

TEST(SnapChapters, AnchorsChaptersToTranscriptWords) {
  // The transcript has 61 entries, and the "--" without a token is the one left out.
  const auto words = chapter_words(sixty_words());
  ASSERT_EQ(words.size(), 60u);
  EXPECT_EQ(words[7].token, "w7");
  EXPECT_EQ(words[7].start_ms, 7000);

  testsupport::DiagCapture diag;
  // The first chapter starts at 0:00 whatever word it matched.
  Json reply = {{"chapters",
                 {chapter("w40 w41 w42", "Late start"), chapter("w45 w46 w47", "Next"),
                  chapter("w1 w2 w3", "Before the last one"), chapter("w50 w51", " "),
                  chapter("...", "No words"), chapter("w55 w56 w57", "Last")}}};
  // "w40 w41 w42" would be 0:40 but opens the list at 0:00; "w45" starts at 45'000 ms, hence 0:45.
  // "w1 w2 w3" does occur in the transcript, yet it lies before the previous match, and the search
  // does not go back. The remaining two lack a title or any word to match and are dropped.
  EXPECT_EQ(text_of(snap_chapters(reply, words, 8)), "- 0:00 Late start\n- 0:45 Next\n- 0:55 Last");
  EXPECT_TRUE(diag.contains("[metadata/chapters] chapter 2: start_words \"w1 w2 w3\" not found"));
  EXPECT_TRUE(diag.contains("[metadata/chapters] chapter 3: empty title \u2014 dropping"));
  EXPECT_TRUE(diag.contains("[metadata/chapters] chapter 4: empty start_words \u2014 dropping"));

  // Twelve anchored chapters with a limit of 8 keep the first 8.
  Json twelve = {{"chapters", Json::array()}};
  for (int k = 0; k < 12; ++k)
    twelve["chapters"].push_back(chapter("w" + std::to_string(k * 4) + " w" + std::to_string(k * 4 + 1),
                                         "C" + std::to_string(k)));
  const std::string eight = text_of(snap_chapters(twelve, words, 8));
  // The lines are joined without a final newline, so eight chapters hold seven breaks.
  EXPECT_EQ(std::count(eight.begin(), eight.end(), '\n'), 7) << eight;

  // A single chapter is not a usable list, so fewer than two counts as a rejection.
  EXPECT_EQ(text_of(snap_chapters({{"chapters", {chapter("w1 w2", "Only")}}}, words, 8)),
            "REJECTED: only 1 chapters survived snapping");
}

// Two, Three and Four open on b, c and d, which all start at 5000 ms. One line per start time is
// kept, and the first in the reply gets it.
TEST(SnapChapters, EqualStartTimesKeepTheFirst) {
  Json transcript = {{"words",
                      {{{"w", "a"}, {"s", 0}}, {{"w", "b"}, {"s", 5000}}, {{"w", "c"}, {"s", 5000}},
                       {{"w", "d"}, {"s", 5000}}, {{"w", "e"}, {"s", 9000}}}}};
  const auto words = chapter_words(transcript);
  Json reply = {{"chapters", {chapter("a b", "One"), chapter("b c", "Two"), chapter("c d", "Three"),
                              chapter("d e", "Four")}}};
  EXPECT_EQ(text_of(snap_chapters(reply, words, 8)), "- 0:00 One\n- 0:05 Two");
}

TEST(MetadataSchema, LimitsGoIntoTheSchema) {
  EXPECT_EQ(metadata_schema(MetadataField::Summary, 350).dump(),
            R"({"additionalProperties":false,"properties":{"summary":{"maxLength":350,"type":"string"}},"required":["summary"],"type":"object"})");
  const Json titles = metadata_schema(MetadataField::TitleAlternatives, 70);
  EXPECT_EQ(titles["properties"]["titles"]["items"]["maxLength"], 70);
  EXPECT_EQ(titles["properties"]["titles"]["maxItems"], 5);
  const Json chapters = metadata_schema(MetadataField::Chapters, 8);
  // The limit of 8 does not become maxItems here. The model may send up to 20 chapters, and
  // snap_chapters applies the limit once unusable ones have been dropped.
  EXPECT_EQ(chapters["properties"]["chapters"]["maxItems"], 20);
  EXPECT_EQ(chapters["properties"]["chapters"]["items"]["required"], Json({"start_words", "title"}));
}

// Runs against the local backend, with scripted replies where a test needs
// the model to misbehave.
class MetadataRun : public ::testing::Test {
 protected:
  // Builds what a run needs: online mode, a workspace, a saved session, a video record and a
  // transcript. The session tokens come from the local backend itself, issued for this machine's
  // hardware UUID. A test may replace the transcript before it starts a run.
  void SetUp() override {
    ONLINE = true;
    ASSERT_TRUE(set_current_workspace("aaaaaaaa-1111-4111-8111-111111111111").ok());
    auto reply = backend_.create_session("ana@example.com", *read_hardware_uuid());
    ASSERT_TRUE(save_session({reply["device_token"], reply["refresh_token"], {}, {}, {}}).ok());
    video_ = home_.path() / "v/v.mp4";
    testsupport::write_text(video_, "video");
    VideoInfo info;
    info.uuid = "v";
    ASSERT_TRUE(write_video_info(video_, info).ok());
    // Word k starts at k seconds, so the expected time of a chapter can be read off its opening
    // words.
    const Json transcript = sixty_words();
    testsupport::write_text(transcript_json_path(video_), transcript.dump());
  }

  // Wraps the arguments as a chat completion with one tool call. The arguments go in as a string
  // of JSON inside the JSON, hence the inner dump.
  static std::string tool_reply(const Json& arguments) {
    return Json{{"choices",
                 {{{"message",
                    {{"content", ""},
                     {"tool_calls", {{{"function", {{"arguments", arguments.dump()}}}}}}}}}}}}
        .dump();
  }
  // Queues the same reply for the given number of calls; the delay holds each answer back, which
  // leaves time to cancel. Calls with nothing scripted are answered by the backend's built-in
  // model.
  void script(const Json& arguments, int times = 1, std::int64_t delay_ms = 0) {
    backend_.script("POST", "/api/llm/chat",
                    {200, tool_reply(arguments), delay_ms, false, times});
  }
  std::vector<Json> chat_bodies() {
    std::vector<Json> out;
    for (auto& r : backend_.requests_to("/api/llm/chat")) out.push_back(*base::json::parse(r.body));
    return out;
  }
  // The second message carries the prompt together with the transcript excerpt or the text to
  // shorten.
  static std::string user_text(const Json& body) { return body["messages"][1]["content"]; }
  std::string stored(const std::string& label) {
    // Labels are compared exactly. The marker in place of an empty string keeps a missing entry
    // apart from a blank one.
    for (auto& [k, v] : read_video_metadata(video_))
      if (k == label) return v;
    return "<none>";
  }
  // Blocks until the run is over, so the stored entries and the requests can be checked as soon as
  // it returns.
  void run(MetadataField field) { generate_metadata_field(video_, field, cancel_); }

  testsupport::TempHome home_;
  backend_test::LocalBackend backend_;
  fs::path video_;
  // Atomic because a test sets it from another thread while the run is reading it.
  std::atomic<bool> cancel_{false};
};

// Nothing is scripted, so the backend's own model answers from the transcript of three subjects.
// The checks stay loose about its wording.
TEST_F(MetadataRun, TheBuiltInModelFillsEveryField) {
  const Json transcript = three_subjects();
  testsupport::write_text(transcript_json_path(video_), transcript.dump());
  for (MetadataField f : kMetadataFields) run(f);
  const std::string summary = stored("Summary");
  EXPECT_LE(base::text::count_chars(summary), 350u);
  EXPECT_NE(summary.find("honey bees"), std::string::npos) << summary;
  // Three titles of the subjects' own words, one a line.
  const std::string titles = stored("Title alternatives");
  // Two line breaks mean three titles, the smallest number that is accepted.
  EXPECT_EQ(std::count(titles.begin(), titles.end(), '\n'), 2) << titles;
  EXPECT_NE(base::text::to_lower(titles).find("honey bees"), std::string::npos) << titles;
  // Chapters from the first word on, each found in the transcript.
  const std::string chapters = stored("Chapters");
  EXPECT_EQ(chapters.rfind("- 0:00 ", 0), 0u) << chapters;
  EXPECT_GE(std::count(chapters.begin(), chapters.end(), '\n'), 1) << chapters;
  auto bodies = chat_bodies();
  // One request per field: none of the three replies was rejected.
  ASSERT_EQ(bodies.size(), 3u);
  auto requests = backend_.requests_to("/api/llm/chat");
  EXPECT_EQ(requests[1].header("X-Tessarvolde-Feature"), "title-alternatives");
  EXPECT_EQ(bodies[0]["tools"][0]["function"]["name"], "video_summary");
  EXPECT_EQ(bodies[0]["messages"][0]["content"], "");
  EXPECT_EQ(bodies[0]["reasoning_effort"], "low");
  const std::string first = user_text(bodies[0]);
  EXPECT_EQ(first.rfind("Write a summary of the video from the transcript.", 0), 0u);
  // The word figure goes with a quarter of the cap: 350 / 4 is 87.5, shown as 88.
  EXPECT_NE(first.find("\n\nTarget length: ~350 characters (\u2248 88 words). Stay at or under this "
                       "\u2014 replies above 350 characters will be rejected.\n\nTranscript "
                       "excerpt:\n\ntoday we look"),
            std::string::npos);
}

TEST_F(MetadataRun, ASummaryOneCharacterOverIsRejectedAndRetried) {
  ASSERT_TRUE(write_metadata_field_limit(MetadataField::Summary, 20).ok());
  testsupport::DiagCapture diag;
  // With the limit at 20, 21 characters must fail and 20 must pass, which pins the boundary to the
  // exact character.
  script({{"summary", std::string(21, 'x')}});
  script({{"summary", std::string(20, 'y')}});
  run(MetadataField::Summary);
  EXPECT_EQ(stored("Summary"), std::string(20, 'y'));
  EXPECT_TRUE(diag.contains("[metadata/summary] attempt 0 rejected: summary 21 chars > cap 20"));
  EXPECT_TRUE(diag.contains("[metadata/summary] succeeded on retry #1"));
  auto bodies = chat_bodies();
  ASSERT_EQ(bodies.size(), 2u);
  // The first retry sends the rejected text to be shortened and leaves the transcript out.
  EXPECT_EQ(user_text(bodies[1]),
            "Shorten this text. Reply with the shortened version only, nothing else.\n\n" +
                std::string(21, 'x'));
}

// Every one of the five replies is over 350 characters. The shortest, at 420, comes third, so the
// run has to remember the best attempt and not just the last one. That text is then cut to the cap
// and stored.
TEST_F(MetadataRun, FiveSummariesOverTheCapStoreTheShortestCut) {
  const std::string sentence = "This sentence has words. ";
  std::string longest, shortest;
  while (longest.size() < 500) longest += sentence;
  while (shortest.size() < 420) shortest += "Some more words to say here. ";
  shortest = shortest.substr(0, 420);
  testsupport::DiagCapture diag;
  script({{"summary", longest}}, 2);
  script({{"summary", shortest}});
  script({{"summary", longest}}, 2);
  run(MetadataField::Summary);
  // The expected text comes from the same cutting function, whose own rules are checked in the
  // table above.
  const std::string cut = truncate_to_cap(shortest, 350);
  EXPECT_EQ(stored("Summary"), cut);
  EXPECT_TRUE(diag.contains("[metadata/summary] all attempts over cap; wrote truncated (" +
                            std::to_string(base::text::count_chars(cut)) + " chars)"));
  EXPECT_FALSE(diag.contains("gave up"));
  auto bodies = chat_bodies();
  ASSERT_EQ(bodies.size(), 5u);
  // The second retry changes its wording: it repeats the previous summary, trimmed, and says how
  // much to remove.
  EXPECT_EQ(user_text(bodies[2]).rfind("The summary below is still too long and must be shortened. "
                                       "Give the same summary but remove about ",
                                       0),
            0u);
  EXPECT_NE(user_text(bodies[2]).find("\n\nSummary:\n" + std::string(base::text::trim(longest))),
            std::string::npos);
}

// The blank reply is the shortest of the five and so becomes the best candidate. Cutting it leaves
// nothing to store, and the run gives up although a 400-character reply could have been cut.
TEST_F(MetadataRun, ABlankBestSummaryGivesUp) {
  testsupport::DiagCapture diag;
  script({{"summary", "  "}});
  script({{"summary", std::string(400, 'z')}}, 4);
  run(MetadataField::Summary);
  EXPECT_EQ(stored("Summary"), "<none>");
  EXPECT_TRUE(diag.contains(
      "[metadata/summary] gave up after 5 attempts (last reason: summary 400 chars > cap 350)"));
}

// Acceptable titles are collected over all attempts. The first gives two; the second adds Third,
// since FIRST repeats First but for case. No single reply has three usable titles, so after five
// attempts the collection is stored.
TEST_F(MetadataRun, TitlesGatheredAcrossAttemptsAreTheFallback) {
  testsupport::DiagCapture diag;
  script({{"titles", {"First", "second"}}});
  script({{"titles", {"FIRST", "Third"}}});
  script({{"titles", {"Fourth", std::string(80, 'L')}}}, 3);
  run(MetadataField::TitleAlternatives);
  // The list stops at three titles, so Fourth, which arrived later, is not in it.
  EXPECT_EQ(stored("Title alternatives"), "- First\n- second\n- Third");
  EXPECT_TRUE(diag.contains("[metadata/title_alternatives] attempt 0 rejected: only 2 titles within cap 70"));
  EXPECT_TRUE(diag.contains("[metadata/title_alternatives] wrote from accumulated pool"));
  auto bodies = chat_bodies();
  ASSERT_EQ(bodies.size(), 5u);
  // Three are needed and two are in hand, so the retry asks for one more and lists those to avoid.
  EXPECT_EQ(user_text(bodies[1]).rfind("Provide 1 alternative title(s) \u2014 each at most 70 "
                                       "characters (\u2248 18 words).",
                                       0),
            0u);
  EXPECT_NE(user_text(bodies[1]).find(
                "\n\nAlready accepted (do not repeat these):\n- First\n- second\n\nTranscript"),
            std::string::npos);
}

TEST_F(MetadataRun, ChaptersStartAtZeroAndARejectionAsksAgain) {
  testsupport::DiagCapture diag;
  script({{"chapters", {chapter("w30 w31 w32", "Only one")}}});
  script({{"chapters", {chapter("w10 w11 w12", "A"), chapter("w30 w31 w32", "B")}}});
  run(MetadataField::Chapters);
  // "w10" lies at ten seconds, but the first chapter is placed at 0:00; the second keeps its own
  // time of thirty seconds.
  EXPECT_EQ(stored("Chapters"), "- 0:00 A\n- 0:30 B");
  EXPECT_TRUE(diag.contains("[metadata/chapters] attempt 0 rejected: only 1 chapters survived snapping"));
  EXPECT_TRUE(diag.contains("[metadata/chapters] succeeded on retry #1"));
  // The retry tells the model that its last reply was refused.
  EXPECT_EQ(user_text(chat_bodies()[1]).rfind("Your previous reply was rejected", 0), 0u);
}

TEST_F(MetadataRun, CancellingDuringACallDiscardsItsReply) {
  ASSERT_TRUE(save_metadata_entry(video_, MetadataField::Summary, "kept").ok());
  testsupport::DiagCapture diag;
  script({{"summary", std::string(400, 'a')}}, 2);
  script({{"summary", "fits"}}, 1, 1500);
  // The run blocks this thread, so the cancel has to come from another one. Waiting for the third
  // request makes sure that the flag is not set too early.
  std::thread canceller([&] {
    media_fixtures::eventually([&] { return backend_.requests_to("/api/llm/chat").size() == 3; });
    cancel_ = true;
  });
  run(MetadataField::Summary);
  canceller.join();
  // Attempts count from zero, so attempt 2 is the third request.
  EXPECT_TRUE(diag.contains("[metadata/summary] cancelled after attempt 2; discarding result"));
  EXPECT_EQ(stored("Summary"), "kept");
}

TEST_F(MetadataRun, ErrorsEndTheRunWithoutStoring) {
  testsupport::DiagCapture diag;
  // The envelope is valid but has no tool call, so its content is taken as the answer, and that
  // fails to parse.
  backend_.script("POST", "/api/llm/chat",
                  {200, R"({"choices":[{"message":{"content":"not json at all"}}]})"});
  run(MetadataField::Summary);
  EXPECT_TRUE(diag.contains("[metadata/summary] response wasn't valid JSON: "));
  EXPECT_TRUE(diag.contains(" | raw: not json at all"));
  backend_.script("POST", "/api/llm/chat", {500, R"({"error":"down"})"});
  run(MetadataField::Chapters);
  EXPECT_TRUE(diag.contains("[metadata/chapters] llm err: "));
  // The flag is looked at before the first request too, so this run sends nothing.
  cancel_ = true;
  run(MetadataField::TitleAlternatives);
  EXPECT_TRUE(diag.contains("[metadata/title_alternatives] cancelled before attempt 0"));
  EXPECT_EQ(read_video_metadata(video_), Entries{});

  fs::remove(transcript_json_path(video_));
  // Cleared so that the missing transcript, and not the flag, is what stops the next run.
  cancel_ = false;
  run(MetadataField::TitleAlternatives);
  EXPECT_TRUE(diag.contains("[metadata] transcript missing at " + transcript_json_path(video_).string()));
  // One request for the bad reply and one for the HTTP 500. Neither error was retried, and the
  // last two runs never reached the backend.
  EXPECT_EQ(backend_.requests_to("/api/llm/chat").size(), 2u);
}

// The language stored in the video's record chooses both the prompt's logged name and its text.
TEST_F(MetadataRun, TheVideoLanguagePicksThePromptName) {
  ASSERT_TRUE(update_video_info(video_, [](VideoInfo& i) {
                i.language = "fr";
                return true;
              }).ok());
  run(MetadataField::Summary);
  auto path = home_.path() / "Library/Application Support/Tessarvolde/local-logs/logs.json";
  const Json rows = *base::json::parse(testsupport::read_text(path));
  // The last row belongs to the run just made.
  EXPECT_EQ(rows.back()["prompt"], "summary_fr");
  EXPECT_EQ(user_text(chat_bodies()[0]).rfind("\u00c9cris un r\u00e9sum\u00e9", 0), 0u);
}

}  // namespace
}  // namespace tv
