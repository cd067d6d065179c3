// A subtitle edit on the window's thread: published at once, saved later by
// the record queue, to the file of the language it was made in.
#include "ui/editor/subtitles/subtitle_edit_saver.h"

#include <gtest/gtest.h>

#include "subtitle_fixture.h"

namespace tv {
namespace {

using subtitle_test::Lines;
using subtitle_test::lines_of;
using subtitle_test::texts;

class EditSaver : public subtitle_test::EditorTest {
 protected:
  fs::path file_of(const LanguageCode& lang) const {
    return clip_folder() / (lang ? "subtitles-" + *lang + ".json" : "subtitles.json");
  }
  void rename_word(std::size_t line, std::size_t word, const std::string& text) {
    edit_subtitles(target_, [&](SubtitlesFile& f) { f.lines[line].words[word].text = text; });
  }
};

// The edit is in the shared subtitles when the call returns, the disk is
// untouched until the queue runs, and then the file of the language active
// at the edit holds the last edit, even after a switch meanwhile.
TEST_F(EditSaver, AnEditReturnsBeforeItsFileIsWritten) {
  const struct {
    const char* name;
    LanguageCode lang;
  } cases[] = {{"original", std::nullopt}, {"a translation", "de"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SubtitlesFile start = lines_of({{"a", "b"}, {"c"}});
    put(start, c.lang);
    const std::string before = testsupport::read_text(file_of(c.lang));
    target_.active_language.set(c.lang);
    target_.subtitles.set(start);
    {
      HeldRecordWrites held;
      rename_word(0, 1, "B");
      rename_word(1, 0, "C");
      EXPECT_EQ(texts(target_.subtitles.peek()), (Lines{{"a", "B"}, {"C"}}));
      EXPECT_EQ(testsupport::read_text(file_of(c.lang)), before);
      target_.active_language.set(c.lang ? LanguageCode() : LanguageCode("fr"));
    }
    EXPECT_EQ(texts(*on_disk(c.lang)), (Lines{{"a", "B"}, {"C"}}));
  }
  EXPECT_FALSE(fs::exists(file_of("fr")));
}

// A save that fails is logged as before; the edit stays in the shared
// subtitles, and the next edit's save, holding the whole file, brings it to
// the disk.
TEST_F(EditSaver, AFailedSaveKeepsTheEditForTheNextOne) {
  put(lines_of({{"a", "b"}}));
  target_.subtitles.set(*on_disk());
  const fs::path file = file_of(std::nullopt);
  fs::remove(file);
  fs::create_directories(file);  // nothing can replace a folder by a file
  {
    testsupport::DiagCapture diag;
    rename_word(0, 0, "A");
    ASSERT_TRUE(drain_record_writes(std::chrono::seconds(30)));
    ASSERT_EQ(diag.lines().size(), 1u);
    EXPECT_EQ(diag.lines()[0].rfind("[clip-subtitles] save err: write " + file.string(), 0), 0u)
        << diag.lines()[0];
  }
  EXPECT_EQ(texts(target_.subtitles.peek()), (Lines{{"A", "b"}}));

  fs::remove(file);
  rename_word(0, 1, "B");
  EXPECT_EQ(texts(*on_disk()), (Lines{{"A", "B"}}));
}

}  // namespace
}  // namespace tv
