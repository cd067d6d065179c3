/*
 * Takes the export from a video path through to finished files. The transcript, speaker labels and
 * video info are written at the paths derived from video_ under a temporary home,
 * transcript_export_for_video gathers them into one export, and export_transcript writes that in
 * each text format. The video itself is never created, so the path alone must be enough.
 */
#include "media/transcript_export/export_for_video.h"

#include <gtest/gtest.h>

#include "media/transcript_export/export_file.h"
#include "media/transcript_export/three_paragraphs.h"
#include "media/transcript_file.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using testsupport::read_text;
using testsupport::write_text;

class ExportForVideo : public ::testing::Test {
 protected:
  void SetUp() override { video_ = home_.path() / "Library" / "v" / "my talk.mp4"; }
  testsupport::TempHome home_;
  fs::path video_;
};

TEST_F(ExportForVideo, NoExportWithoutParagraphs) {
  EXPECT_FALSE(transcript_export_for_video(video_));  // no transcript.json
  // A truncated object, an array as root, an object without paragraphs, an empty paragraph list
  // and a bare string must each give no export, just as the absent file does.
  const std::string damaged[] = {"{\"paragraphs\": [", "[1, 2]", "{\"text\": \"plain\"}",
                                 "{\"paragraphs\": []}", "\"just text\""};
  for (const auto& text : damaged) {
    write_text(transcript_json_path(video_), text);
    EXPECT_FALSE(transcript_export_for_video(video_)) << text;
  }
}

TEST_F(ExportForVideo, FilesOnDiskGiveTheGoldenExports) {
  write_text(transcript_json_path(video_), kThreeParagraphsJson);
  write_text(speakers_json_path(video_), R"({"labels": {"A": "Ana", "B": "Bo"}})");
  VideoInfo info;
  info.uuid = "v";
  info.original_filename = "beans.mp4";
  info.title = "Beans & Gardens";
  info.source_url = "https://example.com/v?id=1";
  info.imported_at_unix = 1'700'000'000;
  ASSERT_TRUE(write_video_info(video_, info).ok());

  const auto e = transcript_export_for_video(video_);
  ASSERT_TRUE(e);
  const fs::path golden = fs::path(TV_MEDIA_TEST_DIR) / "transcript_export" / "golden";
  const std::pair<const char*, const char*> cases[] = {
      {"txt", "with_info.txt"}, {"srt", "fixture.srt"}, {"vtt", "fixture.vtt"}, {"md", "with_info.md"}};
  for (const auto& [format, file] : cases) {
    const auto outcome = export_transcript(*e, format);
    ASSERT_TRUE(outcome && outcome->written) << format;
    // The "&" of the title becomes "_" in the file name, while the goldens keep the title as
    // typed.
    EXPECT_EQ(outcome->status, std::string("Exported transcript to Beans _ Gardens.") + format);
    EXPECT_EQ(read_text(*outcome->written), read_text(golden / file)) << format;
  }
}

}  // namespace
}  // namespace tv
