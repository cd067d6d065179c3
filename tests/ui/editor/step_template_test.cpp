// The Template step: which card is current (and edited) for the shown
// format, applying and resetting cards, hiding the subtitles, opening the
// style editor, and deleting a saved style through the question.
#include "ui/editor/template/step_template.h"

#include <gtest/gtest.h>

#include "clips/style_catalogue.h"
#include "style_steps_fixture.h"

namespace tv {
namespace {

using rx::headless::text_content;
using style_test::DomNode;
using style_test::kClip;
using style_test::kVideo;

// Builds a saved style on the neon preset's Horizontal look with its own text colour.
// params.custom_style_id repeats the id, so the params can go straight into a clip's slot as a
// linked look.
CustomSubtitleStyle saved_style(std::string id, std::string name, std::string text_color = "#E8334A") {
  CustomSubtitleStyle s;
  s.id = std::move(id);
  s.name = std::move(name);
  s.base_preset = "neon";
  s.params = preset_params_for_format("neon", ExportFormat::Horizontal);
  s.params.text_color = std::move(text_color);
  s.params.custom_style_id = s.id;
  return s;
}

// Adds lookups by card title and badge title to the shared fixture. Tests call save_styles()
// before mount() when the first render has to show saved styles.
class StepTemplateTest : public style_test::StyleStepTest {
 protected:
  void mount() { StyleStepTest::mount(StepTemplate, "StepTemplate"); }
  void save_styles(const std::vector<CustomSubtitleStyle>& styles) {
    ASSERT_TRUE(save_custom_subtitle_styles(styles).ok());
  }
  // Replaces the look in the slot of the current format and leaves the other two slots alone. It
  // goes through the params signal, not a click, and settle() lets the mounted step catch up
  // before the next check.
  void set_slot(const SubtitleParams& look) {
    ClipParameters p = params_.peek();
    p.subtitles.slot(p.format) = look;
    params_.set(p);
    host_.settle();
  }
  // By title: titles hold spaces, which the selectors take as combinators.
  DomNode* card(std::string_view title) {
    // The hide card carries no title, so the attribute is checked before it is compared. A null
    // result means no such card is shown, which the delete tests rely on.
    for (DomNode* n : host_.find_all(".sub-style-card"))
      if (n->attr("title") && *n->attr("title") == title) return n;
    return nullptr;
  }
  // Looks inside one card, because the same badge title can appear on several cards. A missing
  // badge is recorded as a failure here and null is returned, so the message names both the badge
  // and the card.
  DomNode* badge(std::string_view card_title, std::string_view title) {
    for (DomNode* n : rx::headless::query_all(card(card_title), ".sub-style-badge"))
      if (*n->attr("title") == title) return n;
    ADD_FAILURE() << "no badge " << title << " on " << card_title;
    return nullptr;
  }
  // Returns the current cards in page order, with "(hide)" standing for the card without a title.
  // A list is needed because a state can have no current card, or two of them.
  std::vector<std::string> active_titles() {
    std::vector<std::string> out;
    for (DomNode* n : host_.find_all(".sub-style-card.active"))
      out.push_back(n->attr("title") ? *n->attr("title") : "(hide)");
    return out;
  }
};

TEST_F(StepTemplateTest, WithoutSavedStylesThePresetsComeFirstAndTheDefaultIsCurrent) {
  mount();
  DomNode* list = host_.get(".sub-style-list");
  const auto& presets = load_style_presets().styles;
  // The one extra child is the hide card, which comes last. Without saved styles there are no
  // section headings either, so child i is preset i.
  ASSERT_EQ(list->children.size(), presets.size() + 1);
  EXPECT_TRUE(host_.find_all(".sub-style-section").empty());
  for (std::size_t i = 0; i < presets.size(); ++i)
    EXPECT_EQ(*list->children[i]->attr("title"), presets[i].name);
  EXPECT_EQ(text_content(list->children.back()), "Hide subtitles");
  EXPECT_EQ(active_titles(), std::vector<std::string>{default_style_spec(load_style_presets()).name});
  EXPECT_TRUE(host_.find_all(".sub-style-tag").empty());
}

TEST_F(StepTemplateTest, CurrentCardsByState) {
  // Two styles deliberately share the id cs_a: a link is made by id, so both of their cards must
  // become current together.
  save_styles({saved_style("cs_a", "Mine"), saved_style("cs_a", "Mine too"), saved_style("cs_b", "Other")});
  const SubtitleParams neon = preset_params_for_format("neon", ExportFormat::Horizontal);
  SubtitleParams linked = saved_style("cs_a", "Mine").params;
  // Looks exactly like the neon preset but carries an id that names no saved style. The expected
  // empty list shows that the link decides: Neon Blue does not become current just because the
  // look matches.
  SubtitleParams dangling = neon;
  dangling.custom_style_id = "cs_gone";
  SubtitleParams hidden = neon;
  hidden.enabled = false;
  const struct {
    const char* what;
    SubtitleParams slot;
    std::vector<std::string> active;
  } cases[] = {{"a preset", neon, {"Neon Blue"}},
               {"two saved styles sharing an id", linked, {"Mine", "Mine too"}},
               {"an id naming no saved style", dangling, {}},
               {"hidden", hidden, {"(hide)"}}};
  mount();
  EXPECT_EQ(texts(".sub-style-section"), (std::vector<std::string>{"Your styles", "Suggested"}));
  // The step stays mounted through the whole table, so this also checks that the current card
  // follows changes of the params signal.
  for (const auto& c : cases) {
    set_slot(c.slot);
    EXPECT_EQ(active_titles(), c.active) << c.what;
  }
}

TEST_F(StepTemplateTest, APresetAppliesToTheShownFormatOnlyAndAChangeMarksItEdited) {
  mount();
  // Vertical has its own preset values, so the test can tell a preset fitted to the shown format
  // from one copied from Horizontal.
  set_format(ExportFormat::Vertical);
  const ClipParameters before = params_.peek();
  host_.click(card("Neon Blue"));
  const SubtitleParams expected = preset_params_for_format("neon", ExportFormat::Vertical);
  EXPECT_EQ(params_.peek().subtitles.vertical, expected) << "the size halved for Vertical";
  // The file is read right after the click: applying a card saves at once, without a separate save
  // step.
  EXPECT_EQ(on_disk_params().subtitles.vertical, expected);
  EXPECT_EQ(params_.peek().subtitles.horizontal, before.subtitles.horizontal);
  EXPECT_EQ(params_.peek().subtitles.square, before.subtitles.square);
  EXPECT_TRUE(card("Neon Blue")->has_class("active"));
  // The look must be compared with the preset's Vertical form. Measured against the Horizontal
  // one, the different size would mark the card as edited straight after applying it.
  EXPECT_TRUE(host_.find_all(".sub-style-tag").empty());

  // Changes one value and keeps the preset's name in the slot, so the card stays current and gains
  // the corner tag.
  SubtitleParams changed = expected;
  changed.text_color = "#FFFFFF";
  set_slot(changed);
  EXPECT_EQ(texts(".sub-style-card.active .sub-style-tag.corner"), std::vector<std::string>{"edited"});
  DomNode* reset = badge("Neon Blue", "Reset to preset defaults");
  host_.click(reset);
  EXPECT_EQ(params_.peek().subtitles.vertical, expected);
  EXPECT_EQ(params_.peek().subtitles.horizontal, before.subtitles.horizontal) << "the reset's click stayed on the button";
  EXPECT_TRUE(host_.find_all(".sub-style-tag").empty());
}

TEST_F(StepTemplateTest, ASavedStyleAppliesLinkedAndResetsToItsSavedLook) {
  const CustomSubtitleStyle mine = saved_style("cs_a", "Mine");
  save_styles({mine});
  mount();
  host_.click(card("Mine"));
  // A copy of the slot after applying. Since it keeps custom_style_id, writing it back with
  // another outline is an edit of the linked style, and the badge offered is the one for saved
  // styles.
  SubtitleParams slot = params_.peek().subtitles.horizontal;
  EXPECT_EQ(slot.custom_style_id, "cs_a");
  EXPECT_TRUE(slot.enabled);
  EXPECT_TRUE(same_style_params(slot, mine.params));
  slot.outline_px = 3;
  set_slot(slot);
  host_.click(badge("Mine", "Reset to saved style"));
  EXPECT_EQ(params_.peek().subtitles.horizontal.outline_px, mine.params.outline_px);
}

TEST_F(StepTemplateTest, HideTurnsOffTheShownFormatAndEditTurnsItOnBeforeOpening) {
  mount();
  // Switches off just the slot of the shown format. The check on Vertical guards against turning
  // subtitles off for the whole clip.
  host_.click(host_.get(".sub-style-hide"));
  EXPECT_FALSE(on_disk_params().subtitles.horizontal.enabled);
  EXPECT_TRUE(on_disk_params().subtitles.vertical.enabled);
  EXPECT_EQ(active_titles(), std::vector<std::string>{"(hide)"});

  // Stamp is not the current card, so Edit applies it first: the slot gets its preset and is
  // enabled again. Then the editor takes the place of the list.
  host_.click(badge("Stamp", "Edit style"));
  EXPECT_TRUE(params_.peek().subtitles.horizontal.enabled);
  EXPECT_EQ(params_.peek().subtitles.horizontal.style, "stamp");
  EXPECT_TRUE(host_.find(".sub-style-editor"));
  EXPECT_FALSE(host_.find(".sub-style-list"));
}

// Counterpart to the test above: on the card that is already current, Edit must open the editor
// without applying the preset again, or the white text colour would be lost.
TEST_F(StepTemplateTest, EditOnACurrentEditedCardKeepsTheEdits) {
  mount();
  host_.click(card("Neon Blue"));
  SubtitleParams changed = params_.peek().subtitles.horizontal;
  changed.text_color = "#FFFFFF";
  set_slot(changed);
  host_.click(badge("Neon Blue", "Edit style"));
  EXPECT_EQ(params_.peek().subtitles.horizontal.text_color, "#FFFFFF");
  host_.click(host_.get(".sub-style-back-btn"));
  EXPECT_TRUE(host_.find(".sub-style-list"));
}

TEST_F(StepTemplateTest, DeleteAsksThenRemovesEveryStyleOfThatIdAndLeavesTheClip) {
  save_styles({saved_style("cs_a", "Mine"), saved_style("cs_b", "Other"), saved_style("cs_a", "Mine too")});
  mount();
  // Links the clip to cs_a first, so the end of the test can show that deleting the style does not
  // touch the clip's slot.
  host_.click(card("Mine"));
  host_.click(badge("Mine", "Delete style"));
  EXPECT_EQ(text_content(host_.get(".confirm-message")),
            "Delete the saved style \u201cMine\u201d? This can't be undone.");
  EXPECT_EQ(text_content(host_.get(".confirm-title")), "Delete style");
  // The ghost button declines: the question closes and the three styles are still in the file.
  host_.click(host_.get(".confirm-actions .ghost"));
  EXPECT_FALSE(host_.find(".confirm-card"));
  EXPECT_EQ(load_custom_subtitle_styles().size(), 3u);

  host_.click(badge("Mine", "Delete style"));
  host_.click(host_.get(".confirm-actions .danger"));
  EXPECT_FALSE(host_.find(".confirm-card"));
  const auto left = load_custom_subtitle_styles();
  // Both styles with the id cs_a go although just one card was clicked. The assert stops the test
  // before left[0] is read from an empty list.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, "cs_b");
  EXPECT_EQ(params_.peek().subtitles.horizontal.custom_style_id, "cs_a") << "the clip keeps its look";
  // The clip still holds cs_a, which now names nothing, so no card is current. This is the
  // dangling case from the table above, reached by deleting.
  EXPECT_TRUE(active_titles().empty());
  EXPECT_FALSE(card("Mine"));
}

TEST_F(StepTemplateTest, DeletingAStyleRemovedMeanwhileWritesNothing) {
  save_styles({saved_style("cs_a", "Mine")});
  mount();
  host_.click(badge("Mine", "Delete style"));
  // Replaces the file while the question is open, so the id to delete is gone by the time the user
  // confirms.
  save_styles({saved_style("cs_b", "Other")});
  // Compares the write time, not just the content: rewriting the same list would leave equal
  // content but still count as a write.
  const auto written = fs::last_write_time(*custom_styles_path());
  host_.click(host_.get(".confirm-actions .danger"));
  EXPECT_EQ(fs::last_write_time(*custom_styles_path()), written);
  EXPECT_FALSE(host_.find(".confirm-card"));
  EXPECT_TRUE(card("Other")) << "the list was read again";
}

}  // namespace
}  // namespace tv
