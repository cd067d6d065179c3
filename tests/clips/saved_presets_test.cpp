/*
 * Checks the two preference files of a workspace: the named watermark presets and the custom
 * subtitle styles. Each is read and written as a whole list, so one bad entry makes the entire
 * file read as empty. Saving a watermark preset finds its place by trimmed name, while styles are
 * saved as a complete list. Both need a current workspace: without one, loading gives empty lists
 * and saving fails.
 */
#include "clips/saved_presets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clips/style_catalogue.h"
#include "clips_fixture.h"

namespace tv {
namespace {

using testsupport::read_text;
using testsupport::write_text;

class SavedPresetsTest : public testing_support::WorkspaceTest {
 protected:
  fs::path prefs() const { return workspace() / "preferences"; }
  // Gives all three formats the same mark, so a preset can be recognised by its text alone.
  static FormatMap<Watermark> marks(const std::string& text) {
    Watermark w;
    w.text = text;
    return {w, w, w};
  }
  // Loads from disk each time and keeps the file's order.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& p : load_watermark_presets()) out.push_back(p.name);
    return out;
  }
};

TEST_F(SavedPresetsTest, SaveByTrimmedNameReplacesInPlace) {
  ASSERT_FALSE(fs::exists(prefs() / "watermarks.json"));
  // The name is stored trimmed, so the later save as "Brand" finds this entry and replaces it at
  // index 0 instead of adding a third one.
  save_watermark_preset("  Brand \t", marks("one"));
  ASSERT_TRUE(fs::exists(prefs() / "watermarks.json"));
  save_watermark_preset("Other", marks("two"));
  save_watermark_preset("Brand", marks("three"));
  // Names are compared with case, so this is a new entry at the end.
  save_watermark_preset("brand", marks("four"));
  EXPECT_EQ(names(), (std::vector<std::string>{"Brand", "Other", "brand"}));
  EXPECT_EQ(load_watermark_presets()[0].watermarks, marks("three"));

  testsupport::DiagCapture diag;
  const std::string before = read_text(prefs() / "watermarks.json");
  // The name is made up of ordinary blanks, a no-break space and an em space. All of them are
  // trimmed, which leaves no name: the file stays as it is and nothing is logged.
  save_watermark_preset(" \u00A0\u2003 ", marks("blank"));
  EXPECT_EQ(read_text(prefs() / "watermarks.json"), before);
  EXPECT_TRUE(diag.lines().empty());
}

TEST_F(SavedPresetsTest, DuplicateNamesOnlyFirstReplaced) {
  // Written directly, because saving by name would replace the first "A" and never produce two.
  ASSERT_TRUE(write_watermark_presets({{"A", marks("1")}, {"A", marks("2")}}).ok());
  save_watermark_preset("A", marks("3"));
  const auto presets = load_watermark_presets();
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_EQ(presets[0].watermarks, marks("3"));
  EXPECT_EQ(presets[1].watermarks, marks("2"));
}

TEST_F(SavedPresetsTest, WatermarkFileReaderTable) {
  // The number is how many presets load. A preset needs a name and all three formats. In the row
  // with `"name": 5` the good first preset is lost along with the bad second one, and text after
  // the closing brace spoils the file too.
  const std::vector<std::pair<const char*, std::size_t>> cases = {
      {"{}", 0},
      {R"({"presets": [], "other": 1})", 0},
      {R"({"presets": [{"name": "A", "watermarks": {"horizontal": {}, "vertical": {}, "square": {}}}]})",
       1},
      {R"({"presets": [{"name": "A"}]})", 0},
      {R"({"presets": [{"name": "A", "watermarks": {"horizontal": {}, "vertical": {}}}]})", 0},
      {R"({"presets": [{"name": "A", "watermarks": {"horizontal": {}, "vertical": {}, "square": {}}}, {"name": 5}]})",
       0},
      {R"({"presets": {}})", 0},
      {R"({"presets": []} x)", 0},
      {R"({"presets": [)", 0},
      {"null", 0},
  };
  for (const auto& [text, count] : cases) {
    SCOPED_TRACE(text);
    write_text(prefs() / "watermarks.json", text);
    EXPECT_EQ(load_watermark_presets().size(), count);
  }
}

TEST_F(SavedPresetsTest, WritesTheDocumentLayout) {
  ASSERT_TRUE(write_watermark_presets({}).ok());
  // Two-space indentation and no newline at the end.
  EXPECT_EQ(read_text(prefs() / "watermarks.json"), "{\n  \"presets\": []\n}");
  ASSERT_TRUE(save_custom_subtitle_styles({}).ok());
  EXPECT_EQ(read_text(prefs() / "subtitle-styles.json"), "{\n  \"styles\": []\n}");
}

TEST_F(SavedPresetsTest, CustomStyles) {
  CustomSubtitleStyle s{"cs_00000000000000ff", "Mine", "neon",
                        preset_params_for_format("neon", ExportFormat::Horizontal)};
  // The parameters carry the id of their own style, and this has to survive the round trip.
  s.params.custom_style_id = s.id;
  ASSERT_TRUE(save_custom_subtitle_styles({s}).ok());
  EXPECT_EQ(load_custom_subtitle_styles(), std::vector<CustomSubtitleStyle>{s});

  // A missing base preset reads as empty text, and empty parameters take the default style's
  // values.
  write_text(prefs() / "subtitle-styles.json",
             R"({"styles": [{"id": "a", "name": "A", "params": {}}]})");
  auto loaded = load_custom_subtitle_styles();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].base_preset, "");
  EXPECT_EQ(loaded[0].params, default_style_params());

  // The second style has no "params" at all, which is refused, unlike an empty object, and takes
  // the valid first one with it.
  write_text(prefs() / "subtitle-styles.json",
             R"({"styles": [{"id": "a", "name": "A", "params": {}}, {"id": "b", "name": "B"}]})");
  EXPECT_TRUE(load_custom_subtitle_styles().empty());
  // The next save keeps the unreadable file aside rather than losing it.
  ASSERT_TRUE(save_custom_subtitle_styles({s}).ok());
  EXPECT_EQ(testing_support::damaged_copies(prefs() / "subtitle-styles.json"), 1);
}

TEST(SavedPresetsSignedOut, LoadsEmptyAndSavesFail) {
  // A home without a workspace set, which is the signed-out state.
  testsupport::TempHome home;
  EXPECT_TRUE(load_watermark_presets().empty());
  EXPECT_TRUE(load_custom_subtitle_styles().empty());
  auto st = save_custom_subtitle_styles({});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "no current workspace (signed out)");
  testsupport::DiagCapture diag;
  // This save returns nothing to check, so its failure shows only in the log.
  save_watermark_preset("A", {});
  EXPECT_TRUE(diag.contains("[watermark_presets] save failed: no current workspace (signed out)"));
}

}  // namespace
}  // namespace tv
