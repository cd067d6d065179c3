// The upload stamp in exports.json: a new record for an export not listed
// yet, the first of two records naming one file, and renders appending at the
// same moment.

#include "clips/export_stamp.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "clips/exports.h"
#include "clips_fixture.h"

namespace tv {
namespace {

using testing_support::kClip;
using testing_support::kVideo;

class ExportStampTest : public testing_support::WorkspaceTest {
 protected:
  // Builds the form in which records store a path: relative to the workspace and starting at
  // "clips/".
  std::string rel(const std::string& file) const {
    return std::string("clips/") + kVideo + "/" + kClip + "/" + file;
  }
};

TEST_F(ExportStampTest, AnExportNotListedGetsAHorizontalRecord) {
  testsupport::FakeTools tools;
  // A scripted date tool makes exported_at predictable. Its trailing newline must not reach the
  // record.
  tools.add("date", {{"2026-03-01T10:00:00Z\n", "", 0}});
  // The video is not written to disk, so the stamp has only the path to work from. The path is
  // absolute here, while the record below holds the relative form.
  const fs::path file = clip_folder() / "post.mp4";
  ASSERT_TRUE(stamp_export_storage_key(kVideo, kClip, file, "x/media/abc.mp4").ok());
  EXPECT_EQ(testsupport::read_text(clip_folder() / "exports.json"),
            "{\n"
            "  \"version\": 1,\n"
            "  \"exports\": [\n"
            "    {\n"
            "      \"format\": \"Horizontal\",\n"
            "      \"path\": \"" + rel("post.mp4") + "\",\n"
            "      \"exported_at\": \"2026-03-01T10:00:00Z\",\n"
            "      \"wasabi_key\": \"x/media/abc.mp4\"\n"
            "    }\n"
            "  ]\n"
            "}");
}

TEST_F(ExportStampTest, OnlyTheFirstRecordOfTheFileIsStamped) {
  // The stamp gets the absolute path while the records hold the relative one, so the two forms
  // have to match as the same file.
  const std::string abs = (clip_folder() / "a.mp4").string();
  ASSERT_TRUE(append_export_record(kVideo, kClip, {ExportFormat::Vertical, rel("b.mp4"), "t0", {}}).ok());
  // This is the first record of a.mp4, and its "old" key is overwritten. The earlier b.mp4 record
  // and the later a.mp4 record keep no key.
  ASSERT_TRUE(append_export_record(kVideo, kClip, {ExportFormat::Square, rel("a.mp4"), "t1", "old"}).ok());
  ASSERT_TRUE(append_export_record(kVideo, kClip, {ExportFormat::Vertical, rel("a.mp4"), "t2", {}}).ok());
  ASSERT_TRUE(stamp_export_storage_key(kVideo, kClip, abs, "new").ok());
  const auto exports = read_exports_file(kVideo, kClip)->exports;
  ASSERT_EQ(exports.size(), 3u);
  EXPECT_EQ(exports[0].wasabi_key, std::nullopt);
  EXPECT_EQ(exports[1].wasabi_key, "new");
  EXPECT_EQ(exports[2].wasabi_key, std::nullopt);
}

TEST_F(ExportStampTest, RendersAppendingMeanwhileLoseNothing) {
  // Four threads append ten records apiece, named 0.mp4 to 39.mp4. With the ten stamped below that
  // makes 50, and an update that overwrote another's would lower the count.
  std::vector<std::thread> renders;
  for (int t = 0; t < 4; ++t)
    renders.emplace_back([this, t] {
      // A failed ASSERT inside the lambda returns from the lambda alone, so it ends this thread's
      // loop but not the test.
      for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(append_export_record(kVideo, kClip,
                                         {ExportFormat::Vertical, rel(std::to_string(t * 10 + i) + ".mp4"), "", {}})
                        .ok());
    });
  // The stamping runs on the test's own thread while the appends are under way. The "s" names
  // match no render, so each stamp adds a record of its own.
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(stamp_export_storage_key(kVideo, kClip, rel("s" + std::to_string(i) + ".mp4"), "k").ok());
  // The file is read only after the joins, when no append can still be pending.
  for (auto& r : renders) r.join();
  const auto exports = read_exports_file(kVideo, kClip)->exports;
  EXPECT_EQ(exports.size(), 50u);
  EXPECT_EQ(std::count_if(exports.begin(), exports.end(), [](const ExportRecord& r) { return r.wasabi_key == "k"; }),
            10);
}

}  // namespace
}  // namespace tv
