/*
 * Checks how a prompt and a clip's transcript become the text of a post. The prompt is read for a
 * character limit and for a request to append the transcript, the user message is stripped down to
 * its transcript, and `post_caption` builds a title, a sentence and hashtags within the limit.
 * `post_text_for` is tested last, as the call that takes prompt and message together. Captions are
 * compared line by line through `lines_of`.
 */
#include "language/post_text.h"

#include <gtest/gtest.h>

#include <set>

#include "base/unicode.h"

namespace localbackend::language {
namespace {

// "Honey bees" occurs three times here, ignoring case, and the tests expect that phrase in both
// the title and a hashtag. Changing the wording can move those expectations.
constexpr std::string_view kClip =
    "Honey bees pollinate almond orchards in California. Every spring, beekeepers truck millions "
    "of honey bees to the almond orchards. Without honey bees, the almond harvest would fail. "
    "Beekeepers are paid for every hive they bring.";

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  // The `<=` keeps the piece after a final newline: "a\n" gives "a" and "", and an empty text
  // gives one empty line. After the last piece `at` is size + 1, which ends the loop.
  while (at <= text.size()) {
    const auto nl = std::min(text.find('\n', at), text.size());
    out.emplace_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

TEST(PostText, ReadsTheLengthAndTheTranscriptPartFromThePrompt) {
  const struct {
    std::string prompt;
    // Empty when the prompt names no length in characters; counts of sentences or hashtags, as in
    // "1 to 3 short sentences", must not be taken for one.
    std::optional<std::size_t> length;
    bool transcript;
  } cases[] = {
      {"Write a caption under 280 characters.", 280, false},
      {"At most 500 chars, ideally 200 characters.", 200, false},
      {"Écris 150 caractères au plus.", 150, false},
      {"1 to 3 short sentences. Then 2–4 hashtags.", std::nullopt, false},
      {"Then a line containing only `---` and the full transcript, reproduced verbatim.",
       std::nullopt, true},
      {"Transcript verbatim please", std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(asked_length(c.prompt), c.length) << c.prompt;
    EXPECT_EQ(asks_for_transcript(c.prompt), c.transcript) << c.prompt;
  }
  EXPECT_EQ(clip_transcript_of(
                "Source video title: Bees\nDate: 2024-05-01\n\nClip transcript:\nHello bees.\n"),
            "Hello bees.");
  // Without a "Clip transcript:" heading the whole message counts as transcript, with the white
  // space around it trimmed.
  EXPECT_EQ(clip_transcript_of("  Just the words. "), "Just the words.");
}

TEST(PostText, TitleCentralSentenceAndUpToThreeHashtags) {
  const auto lines = lines_of(post_caption(kClip, 400));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("Honey Bees"), std::string::npos) << lines[0];
  // Searching the clip for the line proves it is quoted verbatim, not reworded.
  EXPECT_NE(std::string(kClip).find(lines[1]), std::string::npos) << lines[1];
  const auto tags = base::text::split_white_space(lines[2]);
  EXPECT_GE(tags.size(), 1u);
  EXPECT_LE(tags.size(), 3u);
  for (auto t : tags) {
    EXPECT_EQ(t[0], '#');
    EXPECT_EQ(t.find(' '), std::string_view::npos);
  }
  EXPECT_NE(lines[2].find("#honeyBees"), std::string::npos) << lines[2];
}

TEST(PostText, FitsTheAskedLength) {
  // The smallest limit, 8, is shorter than "Honey Bees" with its 10 characters, so a caption must
  // still come out when that title cannot fit whole.
  for (std::size_t limit : {400u, 150u, 90u, 60u, 25u, 8u}) {
    const std::string caption = post_caption(kClip, limit);
    EXPECT_FALSE(caption.empty()) << limit;
    EXPECT_LE(base::text::count_chars(caption), limit) << caption;
  }
  EXPECT_EQ(post_caption("", 100), "");
}

TEST(PostText, TheSentenceIsOneTheSpeakerSaidWhole) {
  // A clip that opens and closes inside sentences: its most central stretch
  // is the opening fragment, which shares the most words with the rest.
  constexpr std::string_view kCut =
      "carry nectar from flowers to the hive where worker bees turn nectar into honey. Worker bees "
      "fan the honey with their wings. Flowers give bees nectar in spring. The hive stores honey "
      "for winter. Without the hive the";
  // The opening fragment "carry nectar..." and the unfinished "Without the hive the" are left out
  // of this set, so choosing either one fails.
  const std::set<std::string> whole = {"Worker bees fan the honey with their wings.",
                                       "Flowers give bees nectar in spring.",
                                       "The hive stores honey for winter."};
  for (std::size_t limit : {400u, 150u, 90u}) {
    const auto lines = lines_of(post_caption(kCut, limit));
    ASSERT_GE(lines.size(), 2u) << limit;
    EXPECT_TRUE(whole.contains(lines[1])) << limit << ": " << lines[1];
  }
  // Little room beside the title: a shorter whole sentence or none, never
  // one cut short.
  for (std::size_t limit : {90u, 75u, 40u}) {
    const auto lines = lines_of(post_caption(kClip, limit));
    // At tight limits the sentence may be missing, and then the hashtags move up to the second
    // line; a leading '#' tells the two apart.
    if (lines.size() > 1 && lines[1].front() != '#') {
      EXPECT_NE(std::string(kClip).find(lines[1]), std::string::npos) << lines[1];
    }
    for (const auto& l : lines) EXPECT_EQ(l.find("\u2026"), std::string::npos) << limit << ": " << l;
  }
}

TEST(PostText, TheTranscriptFollowsWhenThePromptAsksForIt) {
  const std::string prompt =
      "A caption first.\n- A line containing only `---`\n- Then the full transcript, "
      "reproduced verbatim.";
  const std::string user = "Date: 2024-05-01\n\nClip transcript:\n" + std::string(kClip);
  const std::string reply = post_text_for(prompt, user);
  const auto cut = reply.find("\n\n---\n\n");
  // This must stop the test: with `npos`, `cut + 7` would wrap round to 6 and compare an unrelated
  // part of the reply.
  ASSERT_NE(cut, std::string::npos) << reply;
  // The separator is 7 characters long, two newlines, three dashes and two newlines. Equality with
  // the clip also shows that the date and the heading were dropped.
  EXPECT_EQ(reply.substr(cut + 7), kClip);
  EXPECT_EQ(post_text_for("Under 100 characters.", user).find("---"), std::string::npos);
}

}  // namespace
}  // namespace localbackend::language
