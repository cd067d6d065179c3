/*
 * Checks the settings form's two jobs: turning typed text into a slider value, and saving a prompt
 * and length together. The slider tests need no workspace. The save tests set one first, then read
 * the results back through the settings functions and the prompt file.
 */
#include "media/video_metadata/settings_form.h"

#include <gtest/gtest.h>

#include "app/workspaces.h"
#include "media/video_metadata/metadata_settings.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using testsupport::read_text;
using testsupport::write_text;

TEST(SettingsSlider, BoundsAndValues) {
  const auto chapters = metadata_slider_bounds(MetadataField::Chapters);
  EXPECT_EQ(chapters.label, "Topics");
  EXPECT_EQ(chapters.min, 3u);
  EXPECT_EQ(chapters.max, 20u);
  EXPECT_EQ(metadata_slider_bounds(MetadataField::Summary).label, "Length");

  struct Case {
    MetadataField field;
    const char* text;
    std::optional<std::uint32_t> value;
  };
  // Text is parsed before it is clamped. 4294967295 still fits 32 bits and is pulled down to 20
  // for chapters, whereas 4294967296 fails to parse and gives no value instead of the maximum. A
  // leading plus is accepted, but not on its own.
  const Case cases[] = {
      {MetadataField::Summary, "abc", std::nullopt},
      {MetadataField::Summary, "-5", std::nullopt},
      {MetadataField::Summary, "", std::nullopt},
      {MetadataField::Summary, "+", std::nullopt},
      {MetadataField::Summary, "12.5", std::nullopt},
      {MetadataField::Summary, "4294967296", std::nullopt},
      {MetadataField::Summary, "5000", 1500u},
      {MetadataField::Summary, "50", 100u},
      {MetadataField::Summary, "+420", 420u},
      {MetadataField::TitleAlternatives, "7", 10u},
      {MetadataField::Chapters, "21", 20u},
      {MetadataField::Chapters, "4294967295", 20u},
  };
  for (const auto& c : cases) EXPECT_EQ(metadata_slider_value(c.field, c.text), c.value) << c.text;
}

class SettingsSave : public ::testing::Test {
 protected:
  // Without a current workspace there would be no prompt path for prompt_file() to dereference.
  void SetUp() override { ASSERT_TRUE(set_current_workspace("aaaaaaaa-1111-4111-8111-111111111111").ok()); }
  fs::path prompt_file() const { return *metadata_prompt_path(MetadataField::Summary); }
  testsupport::TempHome home_;
};

// Saving takes the prompt as first shown and as it stands now, and touches the override only if
// the two differ. The length is stored either way.
TEST_F(SettingsSave, OverrideWrittenOnlyWhenThePromptChanged) {
  const std::string shown = metadata_instructions(MetadataField::Summary, std::nullopt);
  // Only the length moved: no override, so a French video keeps French instructions.
  save_metadata_settings(MetadataField::Summary, shown, shown, 500);
  EXPECT_FALSE(fs::exists(prompt_file()));
  EXPECT_EQ(metadata_field_limit(MetadataField::Summary), 500u);
  // Had the unchanged English text been saved as an override, it would be returned for French too
  // and the two would be equal.
  EXPECT_NE(metadata_instructions(MetadataField::Summary, "fr"), shown);

  save_metadata_settings(MetadataField::Summary, shown, "Be brief.", 500);
  EXPECT_EQ(read_text(prompt_file()), "Be brief.");
  // Changed to blank: the override goes.
  save_metadata_settings(MetadataField::Summary, "Be brief.", "  ", 600);
  EXPECT_FALSE(fs::exists(prompt_file()));
  EXPECT_EQ(metadata_field_limit(MetadataField::Summary), 600u);
}

}  // namespace
}  // namespace tv
