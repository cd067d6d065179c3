/*
 * Checks how per-field limits and prompt instructions are read from and written to the current
 * workspace's preferences folder. The tests put files there by hand, call the settings functions
 * and compare both the returned values and the files on disk. Reading falls back to built-in
 * defaults when a file is absent, damaged or blank, or when no workspace is set, while writing
 * needs a workspace.
 */
#include "media/video_metadata/metadata_settings.h"

#include <gtest/gtest.h>

#include "app/workspaces.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using testsupport::read_text;
using testsupport::write_text;

constexpr const char* kWs = "aaaaaaaa-1111-4111-8111-111111111111";

class MetadataSettingsTest : public ::testing::Test {
 protected:
  // Must run before any write to the preferences, because the settings path stays empty until a
  // workspace is set. The assertion ends only this helper on failure, not the calling test.
  void sign_in() { ASSERT_TRUE(set_current_workspace(kWs).ok()); }
  // Spelled out by hand rather than taken from the settings code, so a changed storage location
  // makes the tests fail.
  fs::path prefs() const {
    return home_.path() / "Library/Application Support/Tessarvolde/workspaces" / kWs /
           "preferences";
  }
  // GoogleTest builds a new fixture for each test, so each one starts with its own home.
  testsupport::TempHome home_;
};

// A bad value costs only its own field: with summary -5 and chapters 12, the summary falls back to
// 350 and chapters stays 12. Even 350.0 is refused because it is written as a fraction, while a
// whole number too large for 32 bits is held at 4294967295.
TEST_F(MetadataSettingsTest, LimitsAreNonNegativeIntegersOrTheDefault) {
  sign_in();
  struct Case {
    const char* file;
    std::uint32_t summary, titles, chapters;
  } cases[] = {
      {R"({"summary": 120})", 120, 70, 8},
      {R"({"summary": -5, "chapters": 12})", 350, 70, 12},
      {R"({"summary": 120.5, "title_alternatives": 350.0})", 350, 70, 8},
      {R"({"summary": "120", "other": 1})", 350, 70, 8},
      {R"({"summary": 99999999999})", 4294967295u, 70, 8},
      {R"(["summary", 120])", 350, 70, 8},
      {"not json", 350, 70, 8},
  };
  // The same file is rewritten for each row, so a limit remembered from an earlier read would fail
  // a later one.
  for (const auto& c : cases) {
    write_text(prefs() / "metadata_settings.json", c.file);
    EXPECT_EQ(metadata_field_limit(MetadataField::Summary), c.summary) << c.file;
    EXPECT_EQ(metadata_field_limit(MetadataField::TitleAlternatives), c.titles) << c.file;
    EXPECT_EQ(metadata_field_limit(MetadataField::Chapters), c.chapters) << c.file;
  }
}

TEST_F(MetadataSettingsTest, WritingALimitKeepsTheOtherMembers) {
  sign_in();
  write_text(prefs() / "metadata_settings.json", R"({"chapters": 5, "zeta": "kept"})");
  ASSERT_TRUE(write_metadata_field_limit(MetadataField::Summary, 200).ok());
  // The whole text is compared: the new member lands in key order between the two old ones, with
  // two-space indents and no final newline.
  EXPECT_EQ(read_text(prefs() / "metadata_settings.json"),
            "{\n  \"chapters\": 5,\n  \"summary\": 200,\n  \"zeta\": \"kept\"\n}");
  // A file that cannot be parsed doesn't block a write. Nothing of it survives, so the summary
  // limit reads as 350 again.
  write_text(prefs() / "metadata_settings.json", "damaged");
  ASSERT_TRUE(write_metadata_field_limit(MetadataField::Chapters, 3).ok());
  EXPECT_EQ(metadata_field_limit(MetadataField::Chapters), 3u);
  EXPECT_EQ(metadata_field_limit(MetadataField::Summary), 350u);
}

TEST_F(MetadataSettingsTest, CustomInstructionsWinUnlessBlank) {
  sign_in();
  EXPECT_EQ(metadata_instructions(MetadataField::Chapters, "de"),
            "Erzeuge zeitgestempelte Kapitel aus dem Transkript. Schlichte Wortwahl, "
            "Satzschreibung, neutraler Ton \u2014 keine Emojis, keine Marketingsprache. Jeder "
            "Kapiteltitel soll das konkrete dort behandelte Thema benennen (Namen, Aussagen, "
            "Entscheidungen), kein generisches Etikett. Halte die geforderte L\u00e4nge je Titel "
            "ein.");
  // Language codes must match exactly: upper case, a region suffix, an unknown code or an empty
  // one all give the English text.
  const std::string english = metadata_instructions(MetadataField::Chapters, std::nullopt);
  EXPECT_EQ(english.rfind("Generate timestamped chapters from the transcript.", 0), 0u);
  for (const char* code : {"pt", "DE", "de-AT", "en", ""})
    EXPECT_EQ(metadata_instructions(MetadataField::Chapters, code), english) << code;
  EXPECT_EQ(metadata_instructions(MetadataField::Summary, "fr").rfind("\u00c9cris un r\u00e9sum\u00e9", 0), 0u);
  EXPECT_EQ(metadata_instructions(MetadataField::TitleAlternatives, "es").rfind("Prop\u00f3n t\u00edtulos", 0), 0u);

  const fs::path custom = prefs() / "metadata_prompt_summary.md";
  ASSERT_EQ(metadata_prompt_path(MetadataField::Summary), custom);
  // A file holding only whitespace counts as no override, so the French text still comes through.
  write_text(custom, "  \n\n  ");
  EXPECT_EQ(metadata_instructions(MetadataField::Summary, "fr").rfind("\u00c9cris", 0), 0u);
  // The text is stored exactly as given and trimmed only when read. Once set, it replaces the
  // built-in text in every language tried here.
  ASSERT_TRUE(reset_metadata_prompt(MetadataField::Summary, "  Be brief.\n").ok());
  EXPECT_EQ(read_text(custom), "  Be brief.\n");
  for (const char* code : {"fr", "de", "xx"})
    EXPECT_EQ(metadata_instructions(MetadataField::Summary, code), "Be brief.");

  // Blank text removes the override file, and doing so succeeds even where none existed, as with
  // chapters below.
  ASSERT_TRUE(reset_metadata_prompt(MetadataField::Summary, " \n").ok());
  EXPECT_FALSE(fs::exists(custom));
  ASSERT_TRUE(reset_metadata_prompt(MetadataField::Chapters, "").ok());
  EXPECT_FALSE(fs::exists(prefs() / "metadata_prompt_chapters.md"));
}

// No sign_in() here. Reads still give defaults, and the language still picks the German text, but
// both writers report an error.
TEST_F(MetadataSettingsTest, SignedOutEverythingFallsBack) {
  EXPECT_EQ(metadata_settings_path(), std::nullopt);
  EXPECT_EQ(metadata_field_limit(MetadataField::TitleAlternatives), 70u);
  EXPECT_EQ(metadata_instructions(MetadataField::Summary, "de").rfind("Schreibe eine", 0), 0u);
  auto reset = reset_metadata_prompt(MetadataField::Summary, "x");
  ASSERT_FALSE(reset.ok());
  EXPECT_EQ(reset.error().message(), "no workspace");
  EXPECT_FALSE(write_metadata_field_limit(MetadataField::Summary, 1).ok());
}

}  // namespace
}  // namespace tv
