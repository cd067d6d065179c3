// The post text: where the transcript comes from, the message sent with the
// prompt and its log row, Generate, Copy, and the prompt editor.
#include <gtest/gtest.h>

#include "app/local_logs.h"
#include "app/preferences.h"
#include "media/library/video_info.h"
#include "share_fixture.h"
#include "ui/editor/share/post_prompt_document.h"
#include "ui/editor/share/post_text_job.h"

namespace tv::share_test {
namespace {

using share::transcript_from_subtitles;

// Times are in milliseconds: the case named "second apart" below has a word ending at 100 and the
// next starting at 1100.
SubtitleWord word(std::uint64_t start, std::uint64_t end, std::string text, bool hidden = false) {
  return {start, end, std::move(text), hidden};
}

// The gap runs from one word's end to the next word's start: 2099 - 100 = 1999 keeps the
// paragraph, 2100 - 100 = 2000 starts a new one. In the overlap case the next start, 100, lies
// before the previous end, 900. The times are unsigned, so a plain subtraction would wrap to a
// huge gap and split there. Hidden and blank words add nothing, not even a second space.
TEST(PostTranscript, ParagraphsFromTheShownWords) {
  const struct {
    const char* name;
    std::vector<SubtitleWord> words;
    std::string expected;
  } cases[] = {
      {"second apart", {word(0, 100, "a"), word(1100, 1200, "b")}, "a b"},
      {"gap 1999", {word(0, 100, "a"), word(2099, 2200, "b")}, "a b"},
      {"gap 2000", {word(0, 100, "a"), word(2100, 2200, "b")}, "a\n\nb"},
      {"overlap", {word(500, 900, "a"), word(100, 200, "b")}, "a b"},
      {"hidden and blank", {word(0, 1, "a"), word(2, 3, "x", true), word(4, 5, "  "), word(6, 7, " c ")}, "a c"},
      {"all hidden", {word(0, 1, "a", true)}, ""},
  };
  for (const auto& c : cases) {
    SubtitlesFile f;
    // All words of a case go into one subtitle line, so a paragraph break can come only from their
    // times.
    f.lines.push_back({c.words});
    EXPECT_EQ(transcript_from_subtitles(f), c.expected) << c.name;
  }
}

// Words start 10 ms apart and last 5 ms, so no pause is long enough to split and only the length
// rule can act. 100 words of 8 bytes plus 99 spaces make 899, and " end." brings that to 904.
TEST(PostTranscript, ALongParagraphEndsAtTheNextSentenceEnd) {
  SubtitlesFile f;
  f.lines.emplace_back();
  std::uint64_t t = 0;
  // 100 words of "abcdefgh" give 899 bytes: the full stop that follows ends it.
  for (int i = 0; i < 100; ++i, t += 10) f.lines[0].words.push_back(word(t, t + 5, "abcdefgh"));
  f.lines[0].words.push_back(word(t, t + 5, "end."));
  f.lines[0].words.push_back(word(t + 10, t + 15, "next"));
  const std::string out = transcript_from_subtitles(f);
  ASSERT_NE(out.find("end.\n\nnext"), std::string::npos);
  // Before 900 bytes a sentence end does not split.
  SubtitlesFile shortf;
  shortf.lines.push_back({{word(0, 1, "one."), word(2, 3, "two")}});
  EXPECT_EQ(transcript_from_subtitles(shortf), "one. two");
}

// The end index is inclusive: 1 to 3 takes in "one", the entry without "w", which is skipped, and
// "three". An end past the list is cut to it, while a start past it gives an empty text, as does a
// document that is not an object with words.
TEST(PostTranscript, TheWordRangeOfTranscriptJson) {
  const std::string doc = R"({"words":[{"w":"zero"},{"w":"one"},{"x":1},{"w":"three"}]})";
  EXPECT_EQ(share::transcript_from_words_json(doc, 1, 3), "one three");
  EXPECT_EQ(share::transcript_from_words_json(doc, 1, 99), "one three") << "end past the last word";
  EXPECT_EQ(share::transcript_from_words_json(doc, 4, 9), "") << "start past the last word";
  EXPECT_EQ(share::transcript_from_words_json("[1]", 0, 1), "");
  EXPECT_EQ(share::transcript_from_words_json("{\"words\":[]}", 0, 1), "");
}

class PostTextTest : public ShareTest {
 protected:
  // Builds a chat call that records both messages before it answers, so a failed call is recorded
  // too. An empty reply selects the failure. The reply is captured by value because the call runs
  // later, when the argument is gone.
  share::ChatCall scripted(std::string reply) {
    return [this, reply](std::string_view system, std::string_view user) -> base::Result<std::string> {
      std::lock_guard lk(chat_mu_);
      systems_.emplace_back(system);
      users_.emplace_back(user);
      if (reply.empty()) return base::Error("HTTP 500");
      return reply;
    };
  }
  void mount_with(std::string reply) { mount(services_over(registry_, scripted(std::move(reply)))); }
  // Generate runs on the blocking pool: settle until it has answered.
  void generate() {
    // Waiting for the label to return works because the button reads differently while a request
    // runs. On a timeout the ASSERT leaves this helper only, and the calling test goes on.
    host_.click(host_.get_text("\u2726 Generate"));
    ASSERT_TRUE(poll_until([&] {
      host_.settle();
      return host_.find_text("\u2726 Generate") != nullptr;
    }));
  }
  base::json::Json log_rows() {
    return parse_log_rows(testsupport::read_text(*local_log_path("post-prompt.json"))).rows;
  }
  // The time stamp is 08:26 UTC on that day, and the fixture sets the zone to UTC, so the date in
  // the message does not depend on the machine. Notes of nullopt mean that the video has none.
  void write_info(const std::string& title, const std::optional<std::string>& notes) {
    VideoInfo info;
    info.uuid = subtitle_test::kVideo;
    info.imported_at_unix = 1709800000;  // 2024-03-07
    info.title = title;
    info.private_notes = notes;
    ASSERT_TRUE(write_video_info(video_path(), info).ok());
  }

  // Guards the two lists below, which the chat call fills from a pool thread. The tests read them
  // without the lock, after generate() has seen the answer arrive.
  std::mutex chat_mu_;
  std::vector<std::string> systems_;
  std::vector<std::string> users_;
};

TEST_F(PostTextTest, GenerateSendsTheTranscriptAndStoresTheTrimmedReply) {
  // The subtitles say "hello there" while the clip's own text is "hello there world", so the
  // message checked below shows which source was used.
  put(subtitle_test::lines_of({{"hello", "there"}}));
  mount_with("\n\n  Caption #tag \n\n");
  auto* area = host_.get(".share-post-textarea");
  host_.type(area, "typed meanwhile");
  generate();
  // The trimmed reply replaces what was typed and has to arrive in three places: the field, the
  // shared parameters and the clip's file on disk. The log row further down keeps the reply
  // untrimmed.
  EXPECT_EQ(host_.get(".share-post-textarea")->value, "Caption #tag");
  EXPECT_EQ(params_.peek().post_text, "Caption #tag");
  EXPECT_EQ(read_clip_params(subtitle_test::kVideo, subtitle_test::kClip).post_text, "Caption #tag");
  ASSERT_EQ(users_.size(), 1u);
  EXPECT_EQ(users_[0], "hello there") << "no info.json: the transcript alone";
  EXPECT_EQ(systems_[0], share::default_post_prompt());

  const auto rows = log_rows();
  ASSERT_EQ(rows.size(), 1u);
  std::vector<std::string> keys;
  for (auto it = rows[0].begin(); it != rows[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"clip_uuid", "kind", "prompt", "response", "timestamp", "transcript",
                                            "user_message", "video_uuid"}));
  EXPECT_EQ(rows[0]["response"], "\n\n  Caption #tag \n\n");
  // A parsed object may sort its keys by itself, so the order is also checked in the raw text of
  // the file.
  const std::string raw = testsupport::read_text(*local_log_path("post-prompt.json"));
  EXPECT_LT(raw.find("\"clip_uuid\""), raw.find("\"kind\""));
  EXPECT_LT(raw.find("\"transcript\""), raw.find("\"video_uuid\""));
}

// The info file is rewritten between two runs on the same mount, so the second message shows that
// the facts are read anew for each run. Title and notes are trimmed, and an empty title or absent
// notes drop their whole line.
TEST_F(PostTextTest, TheUserMessageCarriesTheVideosFacts) {
  write_info("  Talk  ", std::string(" notes "));
  mount_with("x");
  generate();
  write_info("", std::nullopt);
  generate();
  ASSERT_EQ(users_.size(), 2u);
  // No subtitles file: the transcript is the clip's own text.
  EXPECT_EQ(users_[0], "Source video title: Talk\nDate: 2024-03-07\nNotes: notes\n\nClip transcript:\nhello there world");
  EXPECT_EQ(users_[1], "Date: 2024-03-07\n\nClip transcript:\nhello there world");
}

TEST_F(PostTextTest, FailuresShowUnderTheTextAndAreLogged) {
  mount_with("");
  generate();
  EXPECT_EQ(rx::headless::text_content(host_.get(".share-post-error")), "Generation failed: HTTP 500");
  // On failure the row's response is an object with an error, where a success stores the reply as
  // a string.
  EXPECT_EQ(log_rows()[0]["response"]["error"], "HTTP 500");
  // mount() reads clip_text_, so a change needs a new mount. With no subtitles file and only
  // blanks in the clip's text there is no transcript, and Generate is disabled.
  clip_text_ = "  ";
  mount_with("x");
  EXPECT_NE(host_.get_text("\u2726 Generate")->attr("disabled"), nullptr);
}

TEST_F(PostTextTest, CopyTakesWhatIsTypedAndTheMarkClearsAfterItsTime) {
  mount_with("x");
  EXPECT_NE(host_.get_text("Copy")->attr("disabled"), nullptr);
  auto* area = host_.get(".share-post-textarea");
  host_.type(area, "first");
  host_.dispatch(area, "blur");
  EXPECT_EQ(read_clip_params(subtitle_test::kVideo, subtitle_test::kClip).post_text, "first");
  // type() appends to the field. No blur follows this time, so Copy has to take the text as it
  // stands in the field and not the "first" that was saved.
  host_.type(host_.get(".share-post-textarea"), " and more");
  host_.click(host_.get_text("Copy"));
  EXPECT_EQ(platform_.clipboard, "first and more");
  EXPECT_NE(host_.find_text("Copied \u2713"), nullptr);
  // The mark lasts 1600 ms on the host's clock: it is still there at 1599 and gone one millisecond
  // later.
  host_.advance(1599);
  EXPECT_NE(host_.find_text("Copied \u2713"), nullptr);
  host_.advance(1);
  EXPECT_NE(host_.find_text("Copy"), nullptr);
}

// Three states are kept apart here: the saved preference, the prompt Generate uses during this
// visit, and the text in the open editor. Cancel closes the editor without touching the
// preference, yet the next run sends "Edited". Opening the editor again loads its text from the
// preference, or the default if there is none.
TEST_F(PostTextTest, ThePromptEditorSavesCancelsAndResets) {
  mount_with("x");
  host_.click(host_.get_text("Edit prompt"));
  auto* field = host_.get(".share-prompt-textarea");
  EXPECT_EQ(field->value, share::default_post_prompt());
  host_.input(field, "Edited");
  host_.click(host_.get_text("Cancel"));
  EXPECT_EQ(host_.find(".share-prompt-card"), nullptr);
  generate();
  EXPECT_EQ(systems_.back(), "Edited") << "cancel keeps the edit for this visit";
  EXPECT_FALSE(read_workspace_prefs().post_prompt);

  host_.click(host_.get_text("Edit prompt"));
  EXPECT_EQ(host_.get(".share-prompt-textarea")->value, share::default_post_prompt()) << "reopening reloads";
  host_.input(host_.get(".share-prompt-textarea"), "Mine");
  host_.click(host_.get_text("Save prompt"));
  EXPECT_EQ(read_workspace_prefs().post_prompt, std::optional<std::string>("Mine"));

  host_.click(host_.get_text("Edit prompt"));
  EXPECT_EQ(host_.get(".share-prompt-textarea")->value, "Mine");
  // Saving after a reset stores the default's text as an explicit preference. Saving only blanks,
  // as below, removes the preference instead.
  host_.click(host_.get_text("Reset to default"));
  host_.click(host_.get_text("Save prompt"));
  EXPECT_EQ(read_workspace_prefs().post_prompt, std::optional<std::string>(share::default_post_prompt()));

  host_.click(host_.get_text("Edit prompt"));
  host_.input(host_.get(".share-prompt-textarea"), "   ");
  host_.click(host_.get_text("Save prompt"));
  EXPECT_FALSE(read_workspace_prefs().post_prompt);
}

// Pins both ends and the length in characters, so a heading or a trailing newline that slipped in
// from the document would fail the test.
TEST(PostPrompt, TheDefaultIsTheDocumentsBody) {
  const std::string& p = share::default_post_prompt();
  EXPECT_TRUE(p.starts_with("You write the description text"));
  EXPECT_TRUE(p.ends_with("Never invent facts that aren't in the transcript."));
  EXPECT_EQ(base::text::count_chars(p), 954u);
}

}  // namespace
}  // namespace tv::share_test
