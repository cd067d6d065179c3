/*
 * Checks how a clip's subtitles are laid out as JSON, read back and saved, both directly and
 * through the record write queue. A direct save reports its result to the caller, while a queued
 * one returns at once and can only log a failure. Reads and direct saves take their place behind
 * saves already queued for the file, so the tests look at the raw text on disk when they need to
 * see what has really been written. The main file and each language's file are independent of one
 * another.
 */
#include "clips/subtitles_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/record_writes.h"
#include "clips_fixture.h"

namespace tv {
namespace {

using testing_support::kClip;
using testing_support::kVideo;
using testsupport::read_text;
using testsupport::write_text;

class SubtitlesFileTest : public testing_support::WorkspaceTest {};

// Pins the text byte for byte: two-space indent, no newline at the end, and "hidden" written only
// when it is true.
TEST_F(SubtitlesFileTest, WritesTheExactLayout) {
  SubtitlesFile f;
  f.lines.push_back({{{100, 400, "Hello", false}, {400, 900, "world.", true}}});
  ASSERT_TRUE(write_subtitles_file(kVideo, kClip, std::nullopt, f).ok());
  EXPECT_EQ(read_text(clip_folder() / "subtitles.json"), R"({
  "version": 1,
  "lines": [
    {
      "words": [
        {
          "start_ms": 100,
          "end_ms": 400,
          "text": "Hello"
        },
        {
          "start_ms": 400,
          "end_ms": 900,
          "text": "world.",
          "hidden": true
        }
      ]
    }
  ]
})");
  // "Hello" was written without a hidden key and still compares equal, because a missing key reads
  // as false.
  EXPECT_EQ(read_subtitles_file(kVideo, kClip, std::nullopt), f);

  // Saving again replaces the whole file; nothing of the earlier lines is left behind.
  ASSERT_TRUE(write_subtitles_file(kVideo, kClip, std::nullopt, SubtitlesFile{}).ok());
  EXPECT_EQ(read_text(clip_folder() / "subtitles.json"),
            "{\n  \"version\": 1,\n  \"lines\": []\n}");
}

TEST_F(SubtitlesFileTest, LanguageFilesSitBesideTheMainOne) {
  SubtitlesFile de;
  de.lines.push_back({{{0, 1, "Hallo", false}}});
  ASSERT_TRUE(write_subtitles_file(kVideo, kClip, "de", de).ok());
  EXPECT_TRUE(fs::exists(clip_folder() / "subtitles-de.json"));
  EXPECT_FALSE(fs::exists(clip_folder() / "subtitles.json"));
  EXPECT_EQ(read_subtitles_file(kVideo, kClip, "de"), de);
  // Asking for the main file does not fall back to a language file, even when that is the only one
  // there.
  EXPECT_EQ(read_subtitles_file(kVideo, kClip, std::nullopt), std::nullopt);

  // A code is used verbatim, but never to leave the clip folder.
  for (const std::string& code :
       std::vector<std::string>{"../../x", "a/b", "x/../../../y", std::string("a\0b", 3)}) {
    SCOPED_TRACE(code);
    // The code becomes part of the file name, so a slash in it would lead into another folder. The
    // last code holds a zero byte; it is built with an explicit length of 3 so that the byte and
    // the "b" after it really reach the check.
    EXPECT_FALSE(write_subtitles_file(kVideo, kClip, std::string_view(code), de).ok());
  }
}

// The reader is lenient about what it does not know, such as extra keys or another version number,
// and strict about what it uses. 4294967296 is one more than an unsigned 32-bit number can hold,
// and times may not be negative. A hidden key may be absent but not null.
TEST_F(SubtitlesFileTest, ReaderTable) {
  struct Case {
    const char* what;
    const char* text;
    bool readable;
  };
  const std::vector<Case> cases = {
      {"no hidden key",
       R"({"version": 1, "lines": [{"words": [{"start_ms": 1, "end_ms": 2, "text": "a"}]}]})",
       true},
      {"any version", R"({"version": 7, "lines": []})", true},
      {"unknown keys", R"({"version": 1, "x": 1, "lines": [{"style": "y", "words": []}]})", true},
      {"negative start",
       R"({"version": 1, "lines": [{"words": [{"start_ms": -1, "end_ms": 2, "text": "a"}]}]})",
       false},
      {"text is a number",
       R"({"version": 1, "lines": [{"words": [{"start_ms": 1, "end_ms": 2, "text": 3}]}]})", false},
      {"missing end", R"({"version": 1, "lines": [{"words": [{"start_ms": 1, "text": "a"}]}]})",
       false},
      {"missing lines", R"({"version": 1})", false},
      {"version too big", R"({"version": 4294967296, "lines": []})", false},
      {"duplicate key", R"({"version": 1, "version": 1, "lines": []})", false},
      {"trailing text", R"({"version": 1, "lines": []} [])", false},
      {"truncated", R"({"version": 1, "lines": [{"wo)", false},
      {"hidden null",
       R"({"version": 1, "lines": [{"words": [{"start_ms": 1, "end_ms": 2, "text": "a", "hidden": null}]}]})",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_text(clip_folder() / "subtitles.json", c.text);
    testsupport::DiagCapture diag;
    auto f = read_subtitles_file(kVideo, kClip, std::nullopt);
    EXPECT_EQ(f.has_value(), c.readable);
    if (c.readable) {
      EXPECT_TRUE(diag.lines().empty());
    } else {
      // Fatal on purpose: the next check reads the first entry, which must exist.
      ASSERT_EQ(diag.lines().size(), 1u);
      // rfind with position 0 is a starts-with test. The tag and the path are fixed; the parser's
      // own explanation after them is not.
      EXPECT_EQ(diag.lines()[0].rfind("[clip-subtitles] parse err " +
                                          (clip_folder() / "subtitles.json").string() + ": ",
                                      0),
                0u);
      // The reader never touches the file.
      EXPECT_EQ(read_text(clip_folder() / "subtitles.json"), c.text);
    }
  }
  write_text(
      clip_folder() / "subtitles.json",
      R"({"version": 7, "lines": [{"words": [{"start_ms": 1, "end_ms": 2, "text": "a"}]}]})");
  auto f = read_subtitles_file(kVideo, kClip, std::nullopt);
  ASSERT_TRUE(f);
  // The version is kept as read, not reset to the 1 that new files carry.
  EXPECT_EQ(f->version, 7u);
  EXPECT_FALSE(f->lines[0].words[0].hidden);
}

// A clip without subtitles is an ordinary state, so unlike a damaged file it gives nullopt and no
// log line.
TEST_F(SubtitlesFileTest, MissingFileIsSilent) {
  testsupport::DiagCapture diag;
  EXPECT_EQ(read_subtitles_file(kVideo, kClip, std::nullopt), std::nullopt);
  EXPECT_TRUE(diag.lines().empty());
}

// The save looks at what it is about to replace. Content that cannot be parsed is first put aside,
// so that a later save does not destroy what might still be recovered by hand.
TEST_F(SubtitlesFileTest, DamagedFileIsKeptAsideBeforeTheNextSave) {
  write_text(clip_folder() / "subtitles.json", R"({"version": 1, "lines": [{"wo)");
  ASSERT_TRUE(write_subtitles_file(kVideo, kClip, std::nullopt, SubtitlesFile{}).ok());
  EXPECT_EQ(testing_support::damaged_copies(clip_folder() / "subtitles.json"), 1);
  EXPECT_EQ(read_subtitles_file(kVideo, kClip, std::nullopt), SubtitlesFile{});
}

// The timing is fixed, so two of these files differ only in their text and a comparison tells
// which save won.
SubtitlesFile one_word(const char* text) {
  SubtitlesFile f;
  f.lines.push_back({{{100, 400, text, false}}});
  return f;
}

// Queued saves touch the disk only when the queue runs them, and then only
// the newest of the file; each language's file keeps its own.
TEST_F(SubtitlesFileTest, QueuedSavesLandLaterAndTheNewestOfEachFileWins) {
  ASSERT_TRUE(write_subtitles_file(kVideo, kClip, std::nullopt, one_word("start")).ok());
  const std::string before = read_text(clip_folder() / "subtitles.json");
  {
    // Holds the queue until the end of this block, so the checks inside it cannot race a save.
    HeldRecordWrites held;
    for (const char* text : {"one", "two", "three"})
      queue_subtitles_write(kVideo, kClip, std::nullopt, one_word(text), "t");
    queue_subtitles_write(kVideo, kClip, "de", one_word("drei"), "t");
    // Read as plain text because read_subtitles_file comes after the queued saves and would not
    // show the state before them.
    EXPECT_EQ(read_text(clip_folder() / "subtitles.json"), before);
    EXPECT_FALSE(fs::exists(clip_folder() / "subtitles-de.json"));
  }
  // "one" and "two" are superseded by "three". The German save was queued last but belongs to
  // another file, so it replaces none of them.
  EXPECT_EQ(read_subtitles_file(kVideo, kClip, std::nullopt), one_word("three"));
  EXPECT_EQ(read_subtitles_file(kVideo, kClip, "de"), one_word("drei"));
}

// Whoever reads or rewrites the file by itself comes after the queued saves,
// however late the queue runs them; draining lands them all.
TEST_F(SubtitlesFileTest, ReadersAndWritersComeAfterTheQueuedSaves) {
  struct Case {
    const char* name;
    std::function<void()> after;  // runs once "queued" is queued
    const char* on_disk;
  };
  const std::vector<Case> cases = {
      {"a read sees the queued edit", [] {}, "queued"},
      {"a direct save replaces it",
       [] { ASSERT_TRUE(write_subtitles_file(kVideo, kClip, std::nullopt, one_word("direct")).ok()); },
       "direct"},
      {"a drain writes it", [] { ASSERT_TRUE(drain_record_writes(std::chrono::seconds(30))); }, "queued"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the file back to a known state, since the rows share one clip folder.
    ASSERT_TRUE(write_subtitles_file(kVideo, kClip, std::nullopt, one_word("start")).ok());
    queue_subtitles_write(kVideo, kClip, std::nullopt, one_word("queued"), "t");
    c.after();
    EXPECT_EQ(read_subtitles_file(kVideo, kClip, std::nullopt), one_word(c.on_disk));
    // The second look after a drain catches a queued save that lands late: in the direct row,
    // "queued" is the older edit and must not overwrite "direct".
    ASSERT_TRUE(drain_record_writes(std::chrono::seconds(30)));
    EXPECT_EQ(read_subtitles_file(kVideo, kClip, std::nullopt), one_word(c.on_disk));
  }
}

TEST_F(SubtitlesFileTest, AQueuedSaveThatFailsIsLoggedWithItsTag) {
  // A folder where the file should be: the save cannot replace it.
  fs::create_directories(clip_folder() / "subtitles.json");
  testsupport::DiagCapture diag;
  queue_subtitles_write(kVideo, kClip, std::nullopt, one_word("lost"), "tl-drag");
  // Draining means that the queue has run, not that the saves succeeded: it returns true here
  // although the only save fails. The log line is the only trace of that.
  ASSERT_TRUE(drain_record_writes(std::chrono::seconds(30)));
  ASSERT_EQ(diag.lines().size(), 1u);
  EXPECT_EQ(diag.lines()[0].rfind("[tl-drag] save err: write " +
                                      (clip_folder() / "subtitles.json").string(),
                                  0),
            0u)
      << diag.lines()[0];
}

}  // namespace
}  // namespace tv
