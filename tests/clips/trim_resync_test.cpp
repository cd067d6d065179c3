// Subtitles after a new trim: the user's lines inside the window survive as
// they are, words of newly uncovered stretches come from the transcript.

#include "clips/trim_resync.h"

#include <gtest/gtest.h>

#include "app/record_writes.h"
#include "clips/subtitles_file.h"
#include "clips_fixture.h"
#include "media/library/folders.h"
#include "media/transcript_file.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;
using testing_support::kClip;
using testing_support::kVideo;

// Word i starts at i seconds and lasts 900 ms, so word(6) spans 6000 to 6900 with a 100 ms gap
// before the next. Without a text it reads "w6", the same text and times SetUp gives the
// transcript, so a word taken from there compares equal to one built here.
SubtitleWord word(int i, std::string text = "") {
  return {static_cast<std::uint64_t>(i) * 1000, static_cast<std::uint64_t>(i) * 1000 + 900,
          text.empty() ? "w" + std::to_string(i) : text, false};
}

// Flattens the lines into one list, so a comparison through it says nothing about line breaks;
// those are compared separately on `lines`. A hidden word carries a suffix, so losing the flag
// shows as a changed text.
std::vector<std::string> texts(const SubtitlesFile& f) {
  std::vector<std::string> out;
  for (const auto& l : f.lines)
    for (const auto& w : l.words) out.push_back(w.text + (w.hidden ? "(hidden)" : ""));
  return out;
}

class TrimResync : public testing_support::WorkspaceTest {
 protected:
  void SetUp() override {
    video_ = *original_videos_dir() / kVideo / (std::string(kVideo) + ".mp4");
    // Twenty words, w0 to w19, the last ending at 19900. A window beyond that finds nothing in the
    // transcript.
    Json words = Json::array();
    for (int i = 0; i < 20; ++i)
      words.push_back({{"w", "w" + std::to_string(i)}, {"s", i * 1000}, {"e", i * 1000 + 900}});
    testsupport::write_text(transcript_json_path(video_), Json{{"words", words}}.dump());
  }

  void save(std::vector<SubtitleLine> lines, std::uint32_t version = 1) {
    ASSERT_TRUE(write_subtitles_file(kVideo, kClip, std::nullopt, {version, std::move(lines)}).ok());
  }
  SubtitlesFile on_disk() { return *read_subtitles_file(kVideo, kClip, std::nullopt); }
  base::Result<SubtitlesFile> resync(std::int64_t start, std::int64_t end) {
    return resync_subtitles_after_trim(video_, kVideo, kClip, start, end);
  }

  fs::path video_;
};

std::vector<std::string> w(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }

TEST_F(TrimResync, TheWindowDecidesWhatStaysAndWhatComesBack) {
  // The user's lines: w5 deleted, w6 hidden, w7 edited, broken after w7.
  const std::vector<SubtitleLine> edited = {
      {{word(6), word(7, "SEVEN")}}, {{word(8), word(9)}}};
  std::vector<SubtitleLine> with_hidden = edited;
  // Only w6 is hidden, in a copy. It must come back still hidden, which tells a kept word from one
  // read again from the transcript.
  with_hidden[0].words[0].hidden = true;
  // Windows are in milliseconds. For 3000 to 11900 the saved lines supply w6 to w9, and the
  // transcript supplies w3, w4, w5 before them and w10, w11 after. For 7000 to 8900 only the words
  // at 7000 and 8000 lie inside, and the edited text SEVEN stays.
  const struct {
    const char* name;
    std::int64_t start, end;
    std::vector<std::string> words;
  } cases[] = {
      {"extended on both sides", 3000, 11'900,
       w({"w3", "w4", "w5", "w6(hidden)", "SEVEN", "w8", "w9", "w10", "w11"})},
      {"shrunk inside the kept words", 7000, 8900, w({"SEVEN", "w8"})},
      {"the same window brings back the deleted edge word", 5000, 9900,
       w({"w5", "w6(hidden)", "SEVEN", "w8", "w9"})},
      {"moved past every old word", 15'000, 17'900, w({"w15", "w16", "w17"})},
      {"a window without any word", 50'000, 60'000, {}},
  };
  for (const auto& c : cases) {
    // Saving anew undoes what the previous case wrote. Version 3 is there so that the 1 expected
    // below can only come from the resync, not from a number carried over from the file.
    save(with_hidden, 3);
    auto out = resync(c.start, c.end);
    ASSERT_TRUE(out.ok()) << c.name << ": " << out.error().chain();
    EXPECT_EQ(texts(*out), c.words) << c.name;
    EXPECT_EQ(out->version, 1u) << c.name;
    EXPECT_EQ(on_disk(), *out) << c.name;
  }
}

// The other cases flatten the lines; this one looks at the line structure itself.
TEST_F(TrimResync, KeptLinesAreNotRegroupedAndHeadLinesStayApart) {
  save({{{word(6), word(7, "SEVEN")}}, {{word(8), word(9)}}});
  auto shrunk = resync(7000, 9900);
  ASSERT_TRUE(shrunk.ok());
  // The cut at 7000 takes w6 out of the first line. SEVEN stays alone there and is not joined with
  // w8 and w9, although the three would follow each other without a break.
  ASSERT_EQ(shrunk->lines.size(), 2u);
  EXPECT_EQ(shrunk->lines[0].words, (std::vector<SubtitleWord>{word(7, "SEVEN")}));
  EXPECT_EQ(shrunk->lines[1].words, (std::vector<SubtitleWord>{word(8), word(9)}));

  save({{{word(6), word(7)}}});
  auto extended = resync(5000, 7900);
  ASSERT_TRUE(extended.ok());
  // w5 is uncovered in front of the kept words and gets a line of its own, so the user's line
  // still begins with w6.
  ASSERT_EQ(extended->lines.size(), 2u);
  EXPECT_EQ(extended->lines[0].words, (std::vector<SubtitleWord>{word(5)}));
  EXPECT_EQ(extended->lines[1].words, (std::vector<SubtitleWord>{word(6), word(7)}));
}

TEST_F(TrimResync, MissingFilesBuildOrFail) {
  // No subtitles yet: built from the transcript.
  auto built = resync(2000, 4900);
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(texts(*built), w({"w2", "w3", "w4"}));

  // No transcript: the error, and the file as it was.
  save({{{word(6)}}});
  // The raw text is compared, not the parsed lines, so even a rewrite with the same content in
  // another form would be noticed.
  const std::string before = testsupport::read_text(*subtitles_file_path(kVideo, kClip, std::nullopt));
  fs::remove(transcript_json_path(video_));
  auto failed = resync(0, 9000);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "read transcript " + transcript_json_path(video_).string());
  EXPECT_EQ(testsupport::read_text(*subtitles_file_path(kVideo, kClip, std::nullopt)), before);
}

// An edit still queued when the trim commits is part of what the resync
// keeps, and the resync's file is what stays on disk.
TEST_F(TrimResync, AnEditStillQueuedIsKept) {
  save({{{word(6), word(7)}}});
  // The queued edit changes w7 to SEVEN while the saved file still says w7. A resync that read
  // only the file and ignored the queue would return w7.
  queue_subtitles_write(kVideo, kClip, std::nullopt, {1, {{{word(6), word(7, "SEVEN")}}}}, "t");
  auto out = resync(6000, 8900);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(texts(*out), w({"w6", "SEVEN", "w8"}));
  // Draining lets any write still waiting reach the disk first. If the older edit landed after the
  // resync, the file would end at SEVEN and lack w8, and the comparison below would fail.
  ASSERT_TRUE(drain_record_writes(std::chrono::seconds(30)));
  EXPECT_EQ(on_disk(), *out);
}

}  // namespace
}  // namespace tv
