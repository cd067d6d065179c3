// The built-in language features as the program reaches them: its chat calls
// with the feature named, and the details fill, against the real backend.

#include <gtest/gtest.h>

#include "app/backend/chat.h"
#include "app/backend/local_backend_fixture.h"
#include "app/backend/rest.h"
#include "app/backend/signed_in_device.h"
#include "app/backend/translation_reach.h"
#include "base/unicode.h"
#include "support/testsupport.h"

namespace {

using backend_test::LocalBackend;
using Json = base::json::Json;

// Speech as the recogniser writes it: no marks, fillers.
constexpr std::string_view kTalk =
    "so um today we look at solar panels on the roof you know solar panels turn light into power "
    "and the inverter turns that power into house current yeah the inverter sits in the attic and "
    "solar panels need a clean surface so um we wash the solar panels twice a year and check the "
    "inverter for faults";

// Gives each test its own backend with this device already signed in. The tests go mostly through
// the program's own tv:: calls, which take neither an address nor a token, so the sign-in in SetUp
// has to come before any of them.
class BuiltInLanguage : public ::testing::Test {
 protected:
  void SetUp() override { backend_test::sign_in_this_device(backend_); }

  // Asks for a structured reply and returns it parsed. The system prompt is empty, so the feature,
  // the user text and the schema are all the backend has to go on. A failed call or a reply that
  // is not JSON gives a null Json, which the callers' type and size checks then catch.
  Json structured(const std::string& feature, const std::string& user, const Json& schema) {
    auto reply =
        tv::chat_structured(feature, feature, "", user, "tool", schema, tv::Reasoning::Low);
    EXPECT_TRUE(reply.ok()) << reply.error().chain();
    return reply.ok() ? base::json::parse(*reply).value_or(Json()) : Json();
  }

  // Declared before backend_, so it is made first and destroyed last: the backend starts and stops
  // while the test home is in place.
  testsupport::TempHome home_;
  LocalBackend backend_;
};

// Without a model server the program is told the installed offline pairs
// (English and Spanish both ways here), each as two-letter codes.
TEST_F(BuiltInLanguage, TranslationsThatCanWorkAreTheOfflinePairs) {
  auto reach = tv::fetch_translation_reach();
  ASSERT_TRUE(reach.ok()) << reach.error().chain();
  EXPECT_FALSE(reach->model_server);
  EXPECT_TRUE(reach->can("en", "es"));
  EXPECT_TRUE(reach->can("es", "en"));
  // French is in neither installed pair, so both directions asked about here must be refused, not
  // just unknown sources.
  EXPECT_FALSE(reach->can("en", "fr"));
  EXPECT_FALSE(reach->can("es", "fr"));
  for (const auto& [from, to] : reach->offline) EXPECT_TRUE(from.size() == 2 && to.size() == 2) << from << "-" << to;
}

// Each case wraps the same talk in a different prompt, to show that the transcript is found under
// an English heading, under a French one with a space before the colon, and with no heading at
// all.
TEST_F(BuiltInLanguage, TitlesAndPostTextComeFromTheTalksKeyphrases) {
  const std::string talk(kTalk);
  const struct {
    const char* feature;
    std::string system, user;
    // Text the reply must contain. The clip title capitalises both words, the video title just the
    // first, and the post turns the phrase into a hashtag.
    std::string holds;
  } cases[] = {
      {"clip-title", "", "Write a short title.\n\nTranscript:\n" + talk, "Solar Panels"},
      {"clip-title", "", "Écris un titre.\n\nTranscription :\n" + talk, "Solar Panels"},
      {"video-title", "Write a title.", talk, "Solar panels"},
      {"clip-post-text", "Then a line containing only `---` and the transcript, verbatim.",
       "Date: 2024-05-01\n\nClip transcript:\n" + talk, "#solarPanels"},
  };
  for (const auto& c : cases) {
    auto reply = tv::chat_simple(c.feature, c.feature, c.system, c.user);
    ASSERT_TRUE(reply.ok()) << reply.error().chain();
    EXPECT_NE(reply->find(c.holds), std::string::npos) << c.feature << ": " << *reply;
    // Picks the title features by the end of their names; the post text is skipped because it has
    // no limit of eight words.
    if (std::string_view(c.feature).ends_with("title")) {
      EXPECT_LE(base::text::split_white_space(*reply).size(), 8u) << *reply;
    }
  }
  // Here the user message is the bare talk and the instruction to repeat it stands in the system
  // prompt. The reply must end with the separator and then the talk unchanged, fillers included.
  auto post = tv::chat_simple("clip-post-text", "p",
                              "Under 300 characters, then `---` and the "
                              "transcript verbatim.",
                              talk);
  ASSERT_TRUE(post.ok());
  EXPECT_TRUE(post->ends_with("\n\n---\n\n" + talk)) << *post;

  // A scripted reply still comes first.
  backend_.control("POST", "/_control/llm-script",
                   Json{{"feature", "clip-title"}, {"content", "Scripted"}});
  // The talk would give "Solar Panels", so getting "Scripted" shows that the script was used. A
  // failed call becomes an empty string and fails the comparison.
  EXPECT_EQ(tv::chat_simple("clip-title", "p", "", "Transcript:\n" + talk).value_or(""),
            "Scripted");
}

// Limits reach the backend in two ways: lengths and maximum counts in the schema, wanted counts in
// the wording of the prompt. The steps below vary both.
TEST_F(BuiltInLanguage, MetadataKeepsToTheCountsAndCapsAsked) {
  const std::string talk(kTalk);
  const Json summary_schema = {
      {"type", "object"}, {"properties", {{"summary", {{"type", "string"}, {"maxLength", 80}}}}}};
  const Json summary =
      structured("summary", "Summarise.\n\nTranscript excerpt:\n\n" + talk, summary_schema);
  ASSERT_TRUE(summary["summary"].is_string());
  EXPECT_FALSE(summary["summary"].get<std::string>().empty());
  // Counts characters, not bytes, since maxLength is a limit in characters and the two differ
  // outside ASCII.
  EXPECT_LE(base::text::count_chars(summary["summary"].get<std::string>()), 80u);

  // A retry asks for what is still missing, never what was accepted.
  const Json titles_schema = {{"type", "object"},
                              {"properties",
                               {{"titles",
                                 {{"type", "array"},
                                  {"maxItems", 5},
                                  {"items", {{"type", "string"}, {"maxLength", 40}}}}}}}};
  // The schema would allow up to 5 titles, but the prompt says exactly 3, and 3 must come back:
  // the wording decides within the schema's cap.
  const Json first = structured("title-alternatives",
                                "Titles.\n\nReturn exactly 3 alternative titles.\n\nTranscript "
                                "excerpt:\n\n" +
                                    talk,
                                titles_schema);
  ASSERT_EQ(first["titles"].size(), 3u) << first.dump();
  const std::string accepted = first["titles"][0];
  // The retry words its count differently, "Provide 2", and lists the accepted title ahead of the
  // transcript. The backend has to read both, and must not take the list for part of the talk.
  const Json retry = structured("title-alternatives",
                                "Provide 2 alternative title(s) — each at most 40 characters.\n\n"
                                "Already accepted (do not repeat these):\n- " +
                                    accepted + "\n\nTranscript excerpt:\n\n" + talk,
                                titles_schema);
  ASSERT_EQ(retry["titles"].size(), 2u) << retry.dump();
  for (const auto& t : retry["titles"]) {
    // Compared in lower case, so a title that differs from the accepted one just in capitals still
    // counts as a repeat.
    EXPECT_NE(base::text::to_lower(t.get<std::string>()), base::text::to_lower(accepted));
    EXPECT_LE(base::text::count_chars(t.get<std::string>()), 40u);
  }

  // Caps of nothing are kept, not a reason to fail.
  const Json none = structured(
      "title-alternatives", "Titles.\n\nTranscript excerpt:\n\n" + talk,
      {{"type", "object"},
       {"properties",
        {{"titles", {{"type", "array"}, {"maxItems", 0}, {"items", {{"maxLength", 0}}}}}}}});
  ASSERT_TRUE(none["titles"].is_array()) << none.dump();
  // Accepts either an empty array or entries cut down to nothing; what matters is that no text
  // gets past a maxLength of 0.
  for (const auto& t : none["titles"]) EXPECT_EQ(t, "");

  // With an empty schema, the range from 2 to 3 can come just from the prompt, and the result is
  // still expected under "chapters".
  const Json chapters =
      structured("chapters",
                 "Chapters.\n\nReturn between 2 and 3 chapters covering the whole video.\n\n"
                 "Transcript excerpt:\n\n" +
                     talk,
                 Json::object());
  ASSERT_TRUE(chapters["chapters"].is_array());
  EXPECT_GE(chapters["chapters"].size(), 2u);
  EXPECT_LE(chapters["chapters"].size(), 3u);
  // The first chapter starts at the opening words exactly as spoken, with the "um" kept, so they
  // can be matched against the transcript.
  EXPECT_EQ(chapters["chapters"][0]["start_words"], "so um today we look at solar panels");
}

TEST_F(BuiltInLanguage, TheDetailsFillTitlesAndSumsUpWithoutTheWeb) {
  const Json s = backend_.create_session("bo@example.com", "hw-bo");
  // Posts straight to the route with the token and hardware id of the session above, not through
  // the signed-in device. The excerpt stays the same and just the title hint changes.
  auto fill = [&](const std::string& hint) {
    auto resp = tv::curl_api_request(
        "POST", backend_.url() + "/api/llm/grok-fill", s["device_token"].get<std::string>(),
        "hw-bo", base::json::to_compact(Json{{"title_hint", hint}, {"transcript_excerpt", kTalk}}));
    EXPECT_TRUE(resp.ok() && resp->status == 200);
    return resp.ok() ? base::json::parse(resp->body).value_or(Json()) : Json();
  };
  // With no hint the title must come from the talk. The talk mentions no date, so the date has to
  // be null rather than made up.
  const Json built = fill("");
  EXPECT_NE(built["title"].get<std::string>().find("Solar panels"), std::string::npos)
      << built.dump();
  EXPECT_TRUE(built["date"].is_null());
  EXPECT_NE(built["notes"].get<std::string>().find("Topics: solar panels"), std::string::npos)
      << built.dump();
  // A hint that is given wins over the talk's own phrases, with the spaces around it trimmed.
  EXPECT_EQ(fill("  My roof  ")["title"], "My roof");
}

}  // namespace
