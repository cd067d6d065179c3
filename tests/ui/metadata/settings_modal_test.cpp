// The field settings dialog as its card opens it: slider bounds and junk
// values, when saving is possible, what a save writes into the workspace's
// settings (the other members kept, no override for a length-only change),
// and Reset.
#include "ui/metadata/settings_modal.h"

#include "media/video_metadata/metadata_settings.h"
#include "metadata_fixture.h"
#include "ui/metadata/field_card.h"

namespace tv {
namespace {

using base::json::Json;
using metadata_test::MetadataFixture;

// The dialog is never mounted alone: open() mounts a FieldCard and clicks its settings button, so
// every save passes through the card to the settings files and the scripted jobs. A test then
// changes the draft with slide() or by typing in the editor, clicks primary() or another button,
// and checks what is left in three places: the workspace's files, jobs_.generations and the card's
// own text. The files outlive a mount within one test, so a test can prepare them before open() or
// reopen the dialog to see what was stored.
class SettingsModalTest : public MetadataFixture {
 protected:
  void open(const char* field) {
    FieldCardProps p{video_, field, "", generations_, revision_, services_};
    host_.mount(rx::component(FieldCard, std::move(p), "FieldCard"));
    host_.settle();
    host_.click(host_.get(".metadata-card-settings-btn"));
  }
  bool is_open() { return host_.find(".metadata-settings-card") != nullptr; }
  // Looked up on every call, so each check reads the button as it stands after the latest change.
  rx::headless::DomNode* primary() { return host_.get(".metadata-settings-actions .primary"); }
  void slide(std::string_view v) { host_.input(host_.get(".metadata-settings-slider-input"), v); }
  Json settings_file() {
    // Parsing with exceptions off turns malformed text into a discarded value, which fails the
    // comparison in the test instead of throwing.
    return Json::parse(testsupport::read_text(*metadata_settings_path()), nullptr, false);
  }
  rx::Signal<FieldGenerations> generations_;
  // Stays at 0 until something asks for the records to be read again; the Reset test expects
  // exactly one step.
  rx::Signal<std::uint64_t> revision_{0};
};

TEST_F(SettingsModalTest, ChaptersShowTopicsFromThreeToTwentyAtTheDefault) {
  open("chapters");
  EXPECT_EQ(*host_.get(".metadata-card-settings-btn")->attr("title"), "Hide settings");
  EXPECT_EQ(text_of(".metadata-settings-title"), "Chapters settings");
  EXPECT_EQ(text_of(".metadata-settings-slider-label"), "Topics");
  EXPECT_EQ(text_of(".metadata-settings-slider-current"), "8");
  const auto ends = host_.find_all(".metadata-settings-slider-end");
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(rx::headless::text_content(ends[0]), "3");
  EXPECT_EQ(rx::headless::text_content(ends[1]), "20");
  auto* slider = host_.get(".metadata-settings-slider-input");
  EXPECT_EQ(*slider->attr("step"), "1");
  // Nothing has been saved in this home, so the slider starts at the field's default.
  EXPECT_EQ(slider->value, "8");
  EXPECT_EQ(host_.get(".metadata-settings-textarea")->value,
            metadata_instructions(MetadataField::Chapters, std::nullopt));
}

TEST_F(SettingsModalTest, SliderValuesAreClampedAndJunkIgnored) {
  open("summary");
  // The rows share one open dialog, so junk leaves whatever was there before. The junk comes first
  // and keeps the default 350: "-5" is ignored, not clamped to 100, and "7.5" is not cut to 7.
  // Whole numbers are then pulled into 100 to 1500, so 5000 gives 1500 and 50 gives 100, while a
  // leading plus is accepted.
  const struct {
    const char* sent;
    const char* shown;
  } cases[] = {{"abc", "350"}, {"-5", "350"},  {"7.5", "350"}, {"", "350"},
               {"5000", "1500"}, {"50", "100"}, {"+200", "200"}};
  for (const auto& c : cases) {
    slide(c.sent);
    EXPECT_EQ(text_of(".metadata-settings-slider-current"), c.shown) << c.sent;
  }
}

TEST_F(SettingsModalTest, UnchangedValuesLeaveTheSaveDisabled) {
  open("summary");
  EXPECT_NE(primary()->attr("disabled"), nullptr);
  EXPECT_EQ(*primary()->attr("title"), "No changes to regenerate");
  slide("400");
  EXPECT_EQ(primary()->attr("disabled"), nullptr);
  EXPECT_EQ(*primary()->attr("title"), "Save changes + regenerate");
  // Back to the stored length, so that the editor alone decides the button's state from here on.
  slide("350");
  auto* editor = host_.get(".metadata-settings-textarea");
  // A copy, because the node's value changes with the typing below.
  const std::string shown = editor->value;
  host_.input(editor, shown + "x");
  EXPECT_EQ(primary()->attr("disabled"), nullptr);
  // Typing the old text back disables the save again: what counts is a difference from the
  // starting values, not that the user has edited.
  host_.input(editor, shown);
  EXPECT_NE(primary()->attr("disabled"), nullptr);
  // Nor is Reset possible without an override.
  EXPECT_NE(host_.get_text("Reset prompt")->attr("disabled"), nullptr);
}

// The dialog shows the built-in English text when there is no override;
// saving a new length must not make that text the override, or videos in
// other languages would be asked in English from then on.
TEST_F(SettingsModalTest, ALengthOnlySaveWritesTheLimitAndNoOverride) {
  open("summary");
  slide("500");
  host_.click(primary());
  EXPECT_FALSE(is_open());
  // Compares the whole file, so defaults of the other fields must not be written along with the
  // changed one.
  EXPECT_EQ(settings_file(), (Json{{"summary", 500}}));
  // The error_code overload reports a filesystem error through ec instead of throwing out of the
  // test.
  std::error_code ec;
  EXPECT_FALSE(fs::exists(*metadata_prompt_path(MetadataField::Summary), ec));
  host_.settle();
  EXPECT_EQ(jobs_.generations, 1);
  // The card shows the new limit without being mounted again.
  EXPECT_EQ(text_of(".metadata-card-cap"), "(max 500 characters)");
}

TEST_F(SettingsModalTest, SavingKeepsTheOtherMembersAndReplacesANonObject) {
  // In the first row the two existing members survive beside the new one. An array or unparsable
  // text has no members to keep, so the result is a fresh object with just the saved limit.
  const struct {
    const char* before;
    Json after;
  } cases[] = {{R"({"summary": 500, "chapters": 12})",
                Json{{"summary", 500}, {"chapters", 12}, {"title_alternatives", 40}}},
               {"[1, 2]", Json{{"title_alternatives", 40}}},
               {"not json", Json{{"title_alternatives", 40}}}};
  for (const auto& c : cases) {
    testsupport::write_text(*metadata_settings_path(), c.before);
    open("title_alternatives");
    slide("40");
    host_.click(primary());
    EXPECT_EQ(settings_file(), c.after) << c.before;
    host_.settle();
    // Each row needs a new card, since the next one replaces the settings file before it opens the
    // dialog.
    host_.runtime().unmount_all();
  }
}

TEST_F(SettingsModalTest, ChangedInstructionsBecomeTheOverrideAndBlankOnesRemoveIt) {
  const fs::path override_file = *metadata_prompt_path(MetadataField::Chapters);
  open("chapters");
  host_.input(host_.get(".metadata-settings-textarea"), "  Use short titles.\n");
  host_.click(primary());
  // The file keeps the text exactly as typed; the surrounding whitespace is trimmed only when the
  // dialog shows it again, as the check after reopening proves.
  EXPECT_EQ(testsupport::read_text(override_file), "  Use short titles.\n");
  host_.settle();
  host_.click(host_.get(".metadata-card-settings-btn"));
  EXPECT_EQ(host_.get(".metadata-settings-textarea")->value, "Use short titles.");
  // Whitespace alone differs from the stored override, so the save is enabled, and saving it
  // deletes the file rather than storing a blank prompt.
  host_.input(host_.get(".metadata-settings-textarea"), " \n ");
  host_.click(primary());
  std::error_code ec;
  EXPECT_FALSE(fs::exists(override_file, ec));
  // One generation for each of the two saves; removing the override regenerates as well.
  EXPECT_EQ(jobs_.generations, 2);
}

TEST_F(SettingsModalTest, ResetDropsTheOverrideClosesAndRegeneratesNothing) {
  const fs::path override_file = *metadata_prompt_path(MetadataField::Summary);
  // Written before open(), so the dialog finds an override and Reset can be clicked.
  testsupport::write_text(override_file, "Custom.");
  open("summary");
  host_.click(host_.get_text("Reset prompt"));
  EXPECT_FALSE(is_open());
  std::error_code ec;
  EXPECT_FALSE(fs::exists(override_file, ec));
  // Reset raises the revision although no job runs, unlike a save, which starts a generation.
  EXPECT_EQ(revision_.peek(), 1u);
  host_.settle();
  EXPECT_EQ(jobs_.generations, 0);
  host_.click(host_.get(".metadata-card-settings-btn"));
  // With the override gone there is nothing left to reset, so the reopened dialog disables the
  // button.
  EXPECT_NE(host_.get_text("Reset prompt")->attr("disabled"), nullptr);
}

TEST_F(SettingsModalTest, OnlyTheBackdropAndCloseButtonClose) {
  open("summary");
  slide("700");
  // Clicks on the card itself and on three elements within it must not be taken for clicks on the
  // backdrop.
  for (const char* inside : {".metadata-settings-card", ".metadata-settings-slider-input",
                             ".metadata-settings-textarea", ".metadata-settings-title"}) {
    host_.click(host_.get(inside));
    EXPECT_TRUE(is_open()) << inside;
  }
  host_.click(host_.get(".metadata-settings-backdrop"));
  EXPECT_FALSE(is_open());
  // The 700 set above was only a draft: closing without saving leaves the stored limit at its
  // default.
  EXPECT_EQ(metadata_field_limit(MetadataField::Summary), 350u);
  host_.click(host_.get(".metadata-card-settings-btn"));
  EXPECT_EQ(text_of(".metadata-settings-slider-current"), "350");  // a fresh start
  host_.click(host_.get(".metadata-settings-close"));
  EXPECT_FALSE(is_open());
}

}  // namespace
}  // namespace tv
