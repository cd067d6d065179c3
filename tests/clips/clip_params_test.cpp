/*
 * Pins down how a clip's parameters reach params.json and come back. Tests either save a record
 * and compare the file with a golden text, or plant hand-written JSON and check what the reader
 * makes of it. The default record is the common fallback: a missing file, a damaged one and a
 * signed-out user all read as exactly that. A DiagCapture has to exist before the read whose
 * messages it checks.
 */
#include "clips/clip_params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clips/style_catalogue.h"
#include "clips_fixture.h"

namespace tv {
namespace {

using testing_support::golden;
using testing_support::kClip;
using testing_support::kVideo;
using testsupport::read_text;
using testsupport::write_text;

class ClipParamsTest : public testing_support::WorkspaceTest {
 protected:
  fs::path params_file() const { return clip_folder() / "params.json"; }
};

TEST_F(ClipParamsTest, DefaultRecordIsWrittenByteForByte) {
  // The golden text fixes key order, indentation and number formatting, which a write followed by
  // a read would not notice changing.
  ASSERT_TRUE(write_clip_params(kVideo, kClip, default_clip_params()).ok());
  EXPECT_EQ(read_text(params_file()), golden("default_params.json"));
  EXPECT_EQ(read_clip_params(kVideo, kClip), default_clip_params());
}

TEST_F(ClipParamsTest, DefaultRecord) {
  const ClipParameters d = default_clip_params();
  EXPECT_TRUE(d.skip_silences);
  EXPECT_EQ(d.volume, 1.0);
  EXPECT_EQ(d.format, ExportFormat::Horizontal);
  EXPECT_EQ(d.subtitles.horizontal, default_style_params());
  EXPECT_EQ(d.subtitles.square, default_style_params());
  // Multiplying by 0.5f only lowers the float's exponent, so exact equality is a fair check here.
  EXPECT_EQ(d.subtitles.vertical.font_size_ratio, d.subtitles.horizontal.font_size_ratio * 0.5f);
  // A folder without the file reads as the default record.
  EXPECT_EQ(read_clip_params(kVideo, kClip), d);
}

TEST_F(ClipParamsTest, LegacySingleKeysFillAllThreeSlots) {
  write_text(params_file(), golden("legacy_single_subtitle.json"));
  testsupport::DiagCapture diag;
  const ClipParameters p = read_clip_params(kVideo, kClip);
  EXPECT_TRUE(diag.lines().empty());

  // Starting from the default style means that fields the older file does not set are expected to
  // keep their defaults, not become blank.
  SubtitleParams s = default_style_params();
  s.style = "stamp";
  s.font_size_ratio = 0.07f;
  s.text_color = "#FFB300";
  EXPECT_EQ(p.subtitles.horizontal, s);
  EXPECT_EQ(p.subtitles.vertical, s);  // full size: no halving for older files
  EXPECT_EQ(p.subtitles.square, s);
  Watermark w;
  w.enabled = true;
  w.text = "@legacy";
  EXPECT_EQ(p.watermarks, (FormatMap<Watermark>{w, w, w}));
  EXPECT_EQ(p.volume, 0.5);
  EXPECT_EQ(p.format, ExportFormat::Horizontal);
  // Reading never rewrites the file.
  EXPECT_EQ(read_text(params_file()), golden("legacy_single_subtitle.json"));
}

TEST_F(ClipParamsTest, NewKeyWinsOverOldOne) {
  write_text(params_file(),
             R"({"subtitle": {"style": "old"}, "subtitles": {"horizontal": {"style": "new"},)"
             R"( "vertical": {}, "square": {}}, "watermark": 5})");
  // The old "watermark" is converted (it is not next to "watermarks") and its
  // value is no watermark object, so the whole file falls back.
  EXPECT_EQ(read_clip_params(kVideo, kClip), default_clip_params());

  // Here the old key sits beside its replacement, so its value is never converted. The 5 would
  // otherwise spoil the whole file, as the watermark did above.
  write_text(params_file(), R"({"subtitle": 5, "subtitles": {"horizontal": {"style": "new"},)"
                            R"( "vertical": {}, "square": {}}})");
  EXPECT_EQ(read_clip_params(kVideo, kClip).subtitles.horizontal.style, "new");
}

TEST_F(ClipParamsTest, DamagedFilesGiveDefaultsAndAParseLine) {
  // One bad value discards the whole record; nothing is salvaged field by field. The truncated
  // case needs a golden text longer than 700 characters, since substr would otherwise return it
  // whole and the file would read normally.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"lower-case format", R"({"format": "vertical"})"},
      {"slot missing", R"({"subtitles": {"horizontal": {}, "vertical": {}}})"},
      {"scene key not a number", R"({"scene_centers": {"x": [0.5, 0.5]}})"},
      {"scene value with three numbers", R"({"scene_centers": {"1": [0.5, 0.5, 0.5]}})"},
      {"empty file", ""},
      {"truncated write", golden("default_params.json").substr(0, 700)},
      {"trailing text", "{} {}"},
      {"duplicate key", R"({"volume": 1, "volume": 2})"},
      {"not an object", "[]"},
      {"bad value deep inside", R"({"outro": {"duration_ms": 1.5}})"},
      {"null for a plain field", R"({"volume": null})"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    write_text(params_file(), text);
    // A new capture for each case keeps the count of one line from including messages of earlier
    // cases.
    testsupport::DiagCapture diag;
    EXPECT_EQ(read_clip_params(kVideo, kClip), default_clip_params());
    ASSERT_EQ(diag.lines().size(), 1u);
    // rfind with position 0 matches only at the start, so this is a prefix test. The parser's own
    // wording after the path is left free.
    EXPECT_EQ(diag.lines()[0].rfind("[clip-params] parse err " + params_file().string() + ": ", 0),
              0u)
        << diag.lines()[0];
  }
}

TEST_F(ClipParamsTest, SceneCentersAndRoundTrip) {
  ClipParameters p = default_clip_params();
  p.start_ms = -5;
  p.end_ms = 12000;
  // Key 10 goes in before 2, yet the file must list "2" first. Sorting the keys as text would put
  // "10" ahead. The expected 0.1 also shows floats written in short form, not as 0.10000000149.
  p.scene_centers[10] = {0.25f, 0.75f};
  p.scene_centers[2] = {0.1f, 1.0f};
  p.latest_format = ExportFormat::Square;
  p.format = ExportFormat::Square;
  p.text_overlays.push_back(TextOverlay{});
  p.post_text = "héllo \"world\"\n";
  ASSERT_TRUE(write_clip_params(kVideo, kClip, p).ok());
  const std::string text = read_text(params_file());
  EXPECT_NE(text.find(R"("scene_centers": {
    "2": [
      0.1,
      1.0
    ],
    "10": [)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("start_ms": -5,)"), std::string::npos);
  EXPECT_EQ(read_clip_params(kVideo, kClip), p);

  // Whole numbers are accepted where floats are stored, and null is valid for the optional
  // start_ms, unlike for volume in the damaged cases.
  write_text(params_file(), R"({"scene_centers": {"3": [1, 0]}, "start_ms": null})");
  const ClipParameters q = read_clip_params(kVideo, kClip);
  EXPECT_EQ(q.scene_centers.at(3), (SceneCenter{1.0f, 0.0f}));
  EXPECT_EQ(q.start_ms, std::nullopt);
}

TEST_F(ClipParamsTest, SavesAtomicallyAndKeepsADamagedFileAside) {
  write_text(params_file(), "{\"volume\": 0.");
  ASSERT_TRUE(write_clip_params(kVideo, kClip, default_clip_params()).ok());
  EXPECT_EQ(testing_support::damaged_copies(params_file()), 1);
  EXPECT_EQ(read_text(params_file()), golden("default_params.json"));

  // A readable file is simply replaced.
  ASSERT_TRUE(write_clip_params(kVideo, kClip, default_clip_params()).ok());
  // Still one copy, the one made by the first save: only an unreadable file is set aside, so
  // ordinary saves do not pile up copies.
  EXPECT_EQ(testing_support::damaged_copies(params_file()), 1);
  for (const auto& e : fs::directory_iterator(clip_folder()))
    EXPECT_NE(e.path().extension(), ".tmp") << "temporary left behind: " << e.path();
}

TEST_F(ClipParamsTest, WritingRecreatesARemovedFolder) {
  // The first save makes sure there is a folder to remove, so the second has to create it again.
  ASSERT_TRUE(write_clip_params(kVideo, kClip, default_clip_params()).ok());
  fs::remove_all(clip_folder());
  ASSERT_TRUE(write_clip_params(kVideo, kClip, default_clip_params()).ok());
  EXPECT_TRUE(fs::exists(params_file()));
}

TEST(ClipParamsSignedOut, WritesFailAndReadsGiveDefaults) {
  // No workspace is set up here, so reading falls back quietly while writing must report the
  // error, or the caller would believe the settings were saved.
  testsupport::TempHome home;
  EXPECT_EQ(read_clip_params(kVideo, kClip), default_clip_params());
  auto st = write_clip_params(kVideo, kClip, default_clip_params());
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "no current workspace (signed out)");
}

}  // namespace
}  // namespace tv
