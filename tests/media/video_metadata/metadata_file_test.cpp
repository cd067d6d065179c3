/*
 * Exercises the store of label and text pairs in metadata/metadata.json beside a video: its path,
 * a lenient read, the save of one entry, and lookup by field. A save reads the entries, sets one
 * and writes the file back, so members the reader skips are gone afterwards. Concurrent saves must
 * therefore take turns.
 */
#include "media/video_metadata/metadata_file.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;
using testsupport::read_text;
using testsupport::write_text;

class MetadataFileTest : public ::testing::Test {
 protected:
  fs::path video() const { return dir_.path() / "v/v.mp4"; }
  fs::path file() const { return dir_.path() / "v/metadata/metadata.json"; }
  testsupport::TempDir dir_;
};

TEST_F(MetadataFileTest, PathBesideTheVideo) {
  EXPECT_EQ(metadata_json_path("/d/v.mp4"), "/d/metadata/metadata.json");
  EXPECT_EQ(metadata_json_path(""), "/tmp/tessarvolde-metadata/metadata.json");
}

TEST_F(MetadataFileTest, ReadsOnlyStringMembersTrimmed) {
  EXPECT_EQ(read_video_metadata(video()), Entries{});
  write_text(file(), R"({"Summary": "  A text.  ", "Count": 3, "B": "b"})");
  // Entries come back in byte order of their labels, not in file order, and the number is skipped.
  EXPECT_EQ(read_video_metadata(video()), (Entries{{"B", "b"}, {"Summary", "A text."}}));
  // The byte 0xff cannot occur in UTF-8, so the last document is refused as a whole.
  for (const char* damaged : {"not json", "[1]", "{\"a\": \"\xff\"}"}) {
    write_text(file(), damaged);
    EXPECT_EQ(read_video_metadata(video()), Entries{}) << damaged;
  }
}

TEST_F(MetadataFileTest, SavingSetsOneEntryAndKeepsTheOthers) {
  write_text(file(), R"({"Summary": "S", "n": 1})");
  // The text is trimmed before it is stored. The numeric member n disappears, as it was not among
  // the entries read.
  ASSERT_TRUE(save_metadata_entry(video(), MetadataField::Chapters, "- 0:00 A\n- 1:00 B  ").ok());
  EXPECT_EQ(read_text(file()),
            "{\n  \"Chapters\": \"- 0:00 A\\n- 1:00 B\",\n  \"Summary\": \"S\"\n}");

  // An existing label that differs in case is reused with its old spelling, so no second summary
  // entry appears.
  write_text(file(), R"({"summary": "old"})");
  ASSERT_TRUE(save_metadata_entry(video(), MetadataField::Summary, "new").ok());
  EXPECT_EQ(read_video_metadata(video()), (Entries{{"summary", "new"}}));

  // A damaged file counts as empty and is replaced.
  write_text(file(), "{ damaged");
  ASSERT_TRUE(save_metadata_entry(video(), MetadataField::TitleAlternatives, "- T").ok());
  EXPECT_EQ(read_text(file()), "{\n  \"Title alternatives\": \"- T\"\n}");
}

TEST_F(MetadataFileTest, FieldsSavedAtOnceAreAllKept) {
  for (int round = 0; round < 20; ++round) {
    // Starting without the folder makes the threads race to create it as well. Repeated rounds
    // matter because a lost entry depends on timing.
    fs::remove_all(dir_.path() / "v");
    std::vector<std::thread> writers;
    // The field is captured by value because the loop moves on before the thread need have run.
    for (MetadataField f : kMetadataFields)
      writers.emplace_back([&, f] { ASSERT_TRUE(save_metadata_entry(video(), f, "x").ok()); });
    for (auto& t : writers) t.join();
    ASSERT_EQ(read_video_metadata(video()).size(), 3u) << round;
  }
}

// Case is the one difference allowed: an underscore for a blank or a trailing blank does not
// match. With two matching labels the first wins.
TEST(MetadataEntryText, FirstLabelEqualButForAsciiCase) {
  struct Case {
    Entries entries;
    MetadataField field;
    std::string text;
  };
  const Case cases[] = {
      {{{"Title Alternatives", "- A"}}, MetadataField::TitleAlternatives, "- A"},
      {{{"title_alternatives", "- A"}}, MetadataField::TitleAlternatives, ""},
      {{{"SUMMARY", "first"}, {"summary", "second"}}, MetadataField::Summary, "first"},
      {{{"Chapters ", "- 0:00 A"}}, MetadataField::Chapters, ""},
      {{{"Summary", "s"}}, MetadataField::Chapters, ""},
      {{}, MetadataField::Summary, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(metadata_entry_text(c.entries, c.field), c.text);
}

}  // namespace
}  // namespace tv
