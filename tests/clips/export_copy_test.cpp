// The saved copy of an export: the name it is offered under, and a copy that
// replaces the chosen file whole or leaves it as it was.
#include "clips/export_copy.h"

#include <gtest/gtest.h>

#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

TEST(ExportCopyName, TitleAndFormatMadeIntoAFileName) {
  // The expected name is the cleaned title, a space, the format's ratio and the export file's
  // extension, or ".mp4" when the file has none. Characters unfit for a file name become spaces,
  // and runs of spaces shrink to one. A title with nothing left becomes "Clip", and an invalid
  // UTF-8 byte becomes the replacement character. The long title is cut before the ratio is added,
  // so the ratio and extension survive.
  const struct {
    std::string title;
    ExportFormat format;
    const char* file;
    const char* name;
  } cases[] = {
      {"Bees in winter", ExportFormat::Vertical, "export-9x16-1.mp4", "Bees in winter 9x16.mp4"},
      {"Bees in winter", ExportFormat::Horizontal, "export-16x9-1.mp4", "Bees in winter 16x9.mp4"},
      {"a/b\\c: what?  <now>|\"x\"*", ExportFormat::Square, "e.mp4", "a b c what now x 1x1.mp4"},
      {"..hidden", ExportFormat::Square, "e.mov", "hidden 1x1.mov"},
      {"tab\there\nnewline", ExportFormat::Square, "e", "tab here newline 1x1.mp4"},
      {"", ExportFormat::Vertical, "e.mp4", "Clip 9x16.mp4"},
      {" / ", ExportFormat::Vertical, "e.mp4", "Clip 9x16.mp4"},
      {std::string("bad \xff byte"), ExportFormat::Vertical, "e.mp4", "bad \xEF\xBF\xBD byte 9x16.mp4"},
      {std::string(100, 'x') + "\u00e9", ExportFormat::Vertical, "e.mp4",
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx 9x16.mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(export_copy_name(c.title, c.format, c.file), c.name) << c.title;
}

TEST(SaveExportCopy, ReplacesTheChosenFileWholeAndFailsWithoutATrace) {
  testsupport::TempDir dir;
  const fs::path source = dir.path() / "export-9x16-1.mp4";
  const fs::path dest = dir.path() / "out" / "Bees 9x16.mp4";
  fs::create_directories(dest.parent_path());
  // The new content is far longer than the old text, so comparing all 300,000 bytes would show a
  // partial copy or old bytes left behind.
  testsupport::write_text(source, std::string(300'000, 'v'));
  testsupport::write_text(dest, "an older file");
  ASSERT_TRUE(save_export_copy(source, dest).ok());
  EXPECT_EQ(testsupport::read_text(dest), std::string(300'000, 'v'));
  // The source lies one folder up, so the single entry is the copy itself and no temporary file
  // remains beside it.
  EXPECT_EQ(testsupport::snapshot_tree(dest.parent_path()).size(), 1u);

  // A source that is gone, or a folder that is not there.
  testsupport::write_text(dest, "kept");
  EXPECT_FALSE(save_export_copy(dir.path() / "gone.mp4", dest).ok());
  EXPECT_EQ(testsupport::read_text(dest), "kept");
  EXPECT_EQ(testsupport::snapshot_tree(dest.parent_path()).size(), 1u);
  // The destination's folder is the caller's to create: a missing one makes the save fail.
  EXPECT_FALSE(save_export_copy(source, dir.path() / "no-such-folder" / "x.mp4").ok());
}

}  // namespace
}  // namespace tv
