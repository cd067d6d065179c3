// The field cards against a generator the test holds: one job per field
// however often it is asked, cancelling shown at once, the entry cleared when
// the job ends even after the card is gone, the chapters editor and seeks,
// and the summary's Markdown.
#include "ui/metadata/field_card.h"

#include "metadata_fixture.h"

namespace tv {
namespace {

using metadata_test::MetadataFixture;

class FieldCardTest : public MetadataFixture {
 protected:
  void mount(const char* field, std::string text) {
    host_.mount(metadata_test::shown_card<FieldCardProps, FieldCard>(
        {video_, field, std::move(text), generations_, revision_, services_}, mounted_));
    host_.settle();
  }
  // Clicks while a job is held at the gate.
  void click_held(std::string_view label) {
    click_while_held(host_.get_text(label));
  }
  void end_jobs() {
    jobs_.gate.open();
    host_.settle();
  }
  rx::Signal<FieldGenerations> generations_;
  rx::Signal<std::uint64_t> revision_{0};
  rx::Signal<bool> mounted_{true};
};

TEST_F(FieldCardTest, TwoClicksStartOneJobThatClearsItsEntryAndMovesTheRevision) {
  mount("summary", "");
  EXPECT_EQ(text_of(".metadata-card-title"), "Summary");
  EXPECT_EQ(text_of(".metadata-card-cap"), "(max 350 characters)");
  EXPECT_EQ(text_of(".metadata-empty-note"), "Not generated yet \u2014 click Regenerate.");
  jobs_.gate.close();
  click_held("Regenerate");
  EXPECT_EQ(text_of(".metadata-empty-note"), "Generating\u2026");
  EXPECT_EQ(text_of(".metadata-card-regen"), "Cancel");
  // A second start, as from the settings or another video's card, finds the entry.
  start_field_regeneration(video_, MetadataField::Summary, generations_, revision_, services_);
  host_.loop().run_ready();
  end_jobs();
  EXPECT_EQ(jobs_.generations, 1);
  EXPECT_TRUE(generations_.peek().empty());
  EXPECT_EQ(revision_.peek(), 1u);
  EXPECT_EQ(text_of(".metadata-card-regen"), "Regenerate");
  EXPECT_EQ(metadata_entry_text(read_video_metadata(video_), MetadataField::Summary), "generated");
}

TEST_F(FieldCardTest, CancelReadsCancellingAtOnceAndTheOldTextStays) {
  ASSERT_TRUE(save_metadata_entry(video_, MetadataField::TitleAlternatives, "- Old").ok());
  mount("title_alternatives", "- Old");
  jobs_.gate.close();
  click_held("Regenerate");
  auto* cancel = host_.get(".metadata-card-regen.danger");
  EXPECT_EQ(*cancel->attr("title"), "Cancel generation");
  click_while_held(cancel);
  // Before the job has looked at its flag: the card shows the click at once.
  EXPECT_EQ(text_of(".metadata-card-regen"), "Cancelling\u2026");
  EXPECT_NE(host_.get(".metadata-card-regen")->attr("disabled"), nullptr);
  EXPECT_EQ(text_of(".metadata-len-text"), "Old");
  end_jobs();
  EXPECT_TRUE(jobs_.saw_cancel);
  EXPECT_TRUE(generations_.peek().empty());
  EXPECT_EQ(metadata_entry_text(read_video_metadata(video_), MetadataField::TitleAlternatives),
            "- Old");
}

// The user leaves the metadata view while the job runs: the card and its
// tasks are gone, yet the field must not stay "Generating…" for good.
TEST_F(FieldCardTest, LeavingTheViewMidJobStillClearsTheEntry) {
  mount("chapters", "");
  jobs_.gate.close();
  click_held("Regenerate");
  ASSERT_EQ(generations_.peek().count("chapters"), 1u);
  mounted_.set(false);
  host_.loop().run_ready();  // a job is held: settling would wait for it
  ASSERT_NE(host_.find(".left"), nullptr);
  end_jobs();
  EXPECT_TRUE(generations_.peek().empty());
  EXPECT_EQ(revision_.peek(), 1u);
  EXPECT_EQ(metadata_entry_text(read_video_metadata(video_), MetadataField::Chapters), "generated");
}

TEST_F(FieldCardTest, ChaptersEditCancelEditShowsTheStoredTextAndSaveDropsTrailingBlankLines) {
  const std::string stored = "- 0:00 Intro\n- 1:02:03 Deep dive";
  ASSERT_TRUE(save_metadata_entry(video_, MetadataField::Chapters, stored).ok());
  mount("chapters", stored);
  EXPECT_EQ(text_of(".metadata-card-cap"), "(max 8 chapters)");
  host_.click(host_.get_text("Edit"));
  auto* editor = host_.get(".metadata-chapters-textarea");
  EXPECT_EQ(editor->value, stored);
  EXPECT_NE(host_.get(".metadata-card-regen")->attr("disabled"), nullptr);
  host_.input(editor, "abandoned");
  host_.click(host_.get(".metadata-card-edit"));  // "Cancel"
  EXPECT_EQ(host_.find(".metadata-chapters-edit"), nullptr);
  host_.click(host_.get_text("Edit"));
  EXPECT_EQ(host_.get(".metadata-chapters-textarea")->value, stored);

  host_.input(host_.get(".metadata-chapters-textarea"), "  - 0:00 A\n- 0:30 B\n\n\n \t\n");
  host_.click(host_.get_text("Save"));
  // The trailing blank lines go; the store itself also trims the start.
  EXPECT_EQ(metadata_entry_text(read_video_metadata(video_), MetadataField::Chapters),
            "- 0:00 A\n- 0:30 B");
  EXPECT_EQ(revision_.peek(), 1u);
  EXPECT_EQ(host_.find(".metadata-chapters-edit"), nullptr);
}

TEST_F(FieldCardTest, ChapterRowsSeekInWholeSecondsAndEditWaitsForTheJob) {
  mount("chapters", "- 0:00 Intro\n- 1:02:03 \u2014 Deep dive\nnot a chapter\n- 12:34");
  const auto rows = host_.find_all(".metadata-chapter-row");
  ASSERT_EQ(rows.size(), 2u);
  auto* ts = host_.find_all(".chapter-ts")[1];
  EXPECT_EQ(*ts->attr("data-s"), "3723");
  EXPECT_EQ(*ts->attr("title"), "Seek to 1:02:03");
  EXPECT_EQ(rx::headless::text_content(host_.find_all(".metadata-chapter-title")[1]), "Deep dive");
  host_.click(ts);
  EXPECT_EQ(jobs_.seeks, std::vector<std::int64_t>{3723000});
  jobs_.gate.close();
  click_held("Regenerate");
  EXPECT_NE(host_.get(".metadata-card-edit")->attr("disabled"), nullptr);
}

TEST_F(FieldCardTest, EmptyChaptersHaveNoEditAndUnknownFieldsRenderNothing) {
  mount("chapters", "");
  EXPECT_EQ(host_.find(".metadata-card-edit"), nullptr);
  host_.runtime().unmount_all();
  mount("Summary", "text");
  EXPECT_EQ(host_.find(".metadata-card"), nullptr);
}

// Model text from any video's speech: tables and strikethrough render, raw
// HTML does not reach the page, footnotes stay plain.
TEST_F(FieldCardTest, SummaryMarkdownIsRenderedWithoutUnsafeHtml) {
  mount("summary",
        "| a | b |\n|---|---|\n| 1 | 2 |\n\n~~old~~ new<script>alert(1)</script>\n\nSaid[^1]\n\n[^1]: a note");
  const std::string html = host_.html();
  EXPECT_NE(html.find("<table>"), std::string::npos);
  EXPECT_NE(html.find("<del>old</del>"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("[^1]"), std::string::npos);
  EXPECT_NE(host_.find(".metadata-summary-copy"), nullptr);
  EXPECT_NE(host_.find(".metadata-len"), nullptr);
}

}  // namespace
}  // namespace tv
