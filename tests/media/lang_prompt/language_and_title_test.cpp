// Language codes and how a video is named in the question; the title
// cleaner and the title prompt per language; the title step on the backend.

#include <gtest/gtest.h>

#include "app/backend/device_identity.h"
#include "app/backend/local_backend_fixture.h"
#include "app/backend/signed_in_device.h"
#include "app/backend/online.h"
#include "app/session.h"
#include "base/unicode.h"
#include "media/lang_prompt/language_question.h"
#include "media/lang_prompt/video_title.h"
#include "media/library/video_info.h"
#include "media/transcript_file.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;

// The code is cut at the first '-' or '_' and lowered: "PT_br" gives "pt", and "-en" gives an
// empty string because nothing stands before the separator. Only ASCII letters are lowered, so the
// accented capital in the last case stays as it is.
TEST(NormalizeLanguageCode, PrimarySubtagInLowerCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"en-US", "en"}, {"PT_br", "pt"}, {"fr", "fr"},   {"EN-GB", "en"}, {"-en", ""},
      {"_x", ""},      {"", ""},        {"ZH-hant-TW", "zh"}, {"\u00c9s-x", "\u00c9s"},
  };
  for (auto [code, expected] : cases) EXPECT_EQ(normalize_language_code(code), expected) << code;
}

// An empty title and a missing one differ. A missing title falls through to the original file
// name, while an empty title goes straight to "this video" even when "talk.mp4" is recorded.
TEST(VideoDisplayName, TitleThenFileNameThenThisVideo) {
  testsupport::TempDir dir;
  const fs::path video = dir.path() / "v" / "v.mp4";
  testsupport::write_text(video, "x");
  EXPECT_EQ(video_display_name(video), "this video");  // no record
  const struct {
    std::optional<std::string> title;
    std::string file;
    std::string name;
  } cases[] = {
      {"Garden day", "talk.mp4", "Garden day"},
      {"", "talk.mp4", "this video"},
      {std::nullopt, "talk.mp4", "talk.mp4"},
      {std::nullopt, "", "this video"},
  };
  for (const auto& c : cases) {
    VideoInfo info;
    info.uuid = "v";
    info.title = c.title;
    info.original_filename = c.file;
    // Each case overwrites the same info.json, so the name has to come from the record on disk at
    // every call.
    ASSERT_TRUE(write_video_info(video, info).ok());
    EXPECT_EQ(video_display_name(video), c.name);
  }
}

TEST(SaveVideoLanguage, NormalisedAndOnlyWhenItChanges) {
  testsupport::TempDir dir;
  const fs::path video = dir.path() / "v" / "v.mp4";
  testsupport::write_text(video, "x");
  VideoInfo info;
  info.uuid = "v";
  info.language = "fr";
  ASSERT_TRUE(write_video_info(video, info).ok());
  const fs::path record = *video_info_path(video);
  // The two calls below must leave the file untouched: "FR-ca" normalises to the stored "fr", and
  // "-en" normalises to nothing, which must not erase a known language.
  const auto written = fs::last_write_time(record);
  save_video_language(video, "FR-ca");
  save_video_language(video, "-en");
  EXPECT_EQ(fs::last_write_time(record), written);
  save_video_language(video, "EN-GB");
  EXPECT_EQ(read_video_info(video)->language, "en");
}

// Nothing in this test sets up a channel to the interface, so no answer could come and the call
// has to return instead of waiting.
TEST(AskVideoLanguage, NothingAtOnceWithoutTheInterfacesChannel) {
  EXPECT_EQ(ask_video_language("talk.mp4"), std::nullopt);
}

// The order of the steps shows in the cases. Quotes are trimmed from the whole reply before its
// first line is taken, so a closing quote followed by a second line survives. Trimming runs again
// after the cut to 120 characters: 119 letters, a space and "b" are cut to 120 and then lose the
// space. The "Title:" label goes in upper or lower case, but not with a space before its colon.
TEST(VideoTitleClean, RepliesBecomeBareTitles) {
  const std::string long_line(200, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {"Title: \"Growing beans\"", "Growing beans"},
      {"\u201cGrowing beans\u201d", "Growing beans"},
      {"title : Something", "title : Something"},
      {"\"Growing beans\"\nNotes about it", "Growing beans\""},
      {long_line, std::string(120, 'x')},
      {"  \" ' ` \u2018\u2019 \"  ", ""},
      {"TITLE:   ", ""},
      {"Title:", ""},
      {"  Beans in spring  \r\nsecond", "Beans in spring"},
      {std::string(119, 'a') + " b", std::string(119, 'a')},
      {"`'Mixed quotes'`", "Mixed quotes"},
  };
  for (const auto& [reply, title] : cases) EXPECT_EQ(video_title::clean(reply), title) << reply;
  std::string wide;
  // Each of these letters takes two bytes in UTF-8, so the 130 make 260 bytes. The limit counts
  // characters: 120 are kept, which is 240 bytes.
  for (int i = 0; i < 130; ++i) wide += "\u00e9";
  EXPECT_EQ(base::text::count_chars(video_title::clean(wide)), 120u);
}

// The language is matched as given, without normalising it: "fr-CA" and "FR" get the same English
// fallback as no language at all.
TEST(VideoTitlePrompt, ExactTwoByteCodesOnly) {
  const std::pair<std::optional<std::string>, const char*> cases[] = {
      {"fr", "**\u00c9cris le titre en fran\u00e7ais.**"},
      {"de", "**Schreibe den Titel auf Deutsch.**"},
      {"es", "**Escribe el t\u00edtulo en espa\u00f1ol.**"},
      {"fr-CA", "**Write the title in the same language as the transcript**"},
      {"FR", "**Write the title in the same language as the transcript**"},
      {std::nullopt, "**Write the title in the same language as the transcript**"},
  };
  for (const auto& [lang, marker] : cases)
    EXPECT_NE(video_title::prompt_document(lang).find(marker), std::string::npos)
        << lang.value_or("none");
}

// Runs the title step against a local backend with the device signed in. The home is declared
// before the backend, so it exists first and is removed last.
class TitleAfterTranscribe : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_test::sign_in_this_device(backend_);
    video_ = home_.path() / "v" / "v.mp4";
    testsupport::write_text(video_, "x");
    VideoInfo info;
    info.uuid = "v";
    info.title = "From the source";
    // A regional code on purpose: it is not equal to "fr", so the request must carry the fallback
    // prompt.
    info.language = "fr-CA";
    ASSERT_TRUE(write_video_info(video_, info).ok());
  }
  testsupport::TempHome home_;
  backend_test::LocalBackend backend_;
  fs::path video_;
};

TEST_F(TitleAfterTranscribe, ReplacesTheTitleFromAnExcerpt) {
  // The text is grown to at least 3000 characters so that it is longer than the 2500 that are
  // sent, and the cut can be seen.
  std::string text = "Growing beans at home is easy ";
  while (base::text::count_chars(text) < 3000) text += "and rewarding ";
  testsupport::write_text(transcript_json_path(video_), Json{{"text", text}, {"words", Json::array()}}.dump());
  generate_title_after_transcribe(video_);
  const auto title = read_video_info(video_)->title;
  ASSERT_TRUE(title);
  EXPECT_NE(*title, "From the source");
  auto requests = backend_.requests_to("/api/llm/chat");
  ASSERT_EQ(requests.size(), 1u);
  const Json body = *base::json::parse(requests[0].body);
  // Message 0 holds the prompt and message 1 the transcript alone, cut by characters from its
  // start.
  EXPECT_EQ(body["messages"][1]["content"], std::string(base::text::take_chars(text, 2500)));
  // fr-CA is not exactly "fr": the English prompt, the plain name.
  EXPECT_EQ(requests[0].header("X-Tessarvolde-Feature"), "video-title");
  EXPECT_NE(body["messages"][0]["content"].get<std::string>().find("same language as the transcript"),
            std::string::npos);
}

TEST_F(TitleAfterTranscribe, NothingIsAskedOrStoredWithoutText) {
  // Three ways to have no text: no "text" key, a text of white space only (the \n is a JSON escape
  // here), and a file that does not parse.
  const std::string cases[] = {R"({"paragraphs":[],"words":[]})", R"({"text":"  \n "})", "{torn"};
  for (const auto& transcript : cases) {
    testsupport::write_text(transcript_json_path(video_), transcript);
    auto titled = title_video_from_transcript(video_);
    ASSERT_TRUE(titled.ok()) << transcript;  // nothing to title is no failure
    // A false value inside an ok result means that no title was made, which callers can tell apart
    // from an error.
    EXPECT_FALSE(*titled) << transcript;
  }
  EXPECT_TRUE(backend_.requests_to("/api/llm/chat").empty());
  EXPECT_EQ(read_video_info(video_)->title, "From the source");
}

// A title the model could not give says why in words, for the import row:
// the server's own reason, never the status of the backend's reply.
TEST_F(TitleAfterTranscribe, AFailedTitleSaysWhyInWords) {
  testsupport::write_text(transcript_json_path(video_), Json{{"text", "Beans grow fast"}}.dump());
  // The first reply fails with a reason in its "error" field, which is passed on word for word.
  // The second succeeds, but its content is two quotes around spaces, which the cleaner reduces to
  // nothing, so it counts as a failure too.
  const struct {
    int status;
    std::string body;
    std::string why;
  } cases[] = {
      {502, R"({"error":"the model server did not answer: the connection was refused"})",
       "the model server did not answer: the connection was refused"},
      {200, R"({"choices":[{"message":{"role":"assistant","content":"\"  \""}}]})",
       "the model server's answer held no title"},
  };
  for (const auto& c : cases) {
    backend_.script("POST", "/api/llm/chat", {.status = c.status, .body = c.body});
    auto titled = title_video_from_transcript(video_);
    ASSERT_FALSE(titled.ok()) << c.body;
    EXPECT_EQ(titled.error().message(), c.why);
  }
  // Neither failure may overwrite the title that the video already had.
  EXPECT_EQ(read_video_info(video_)->title, "From the source");
}

}  // namespace
}  // namespace tv
