// The style editor: its rows follow the current format's look, every control
// saves at once, *base* and *modified* decide the tag and the footer, new
// saved styles get "cs_" ids and link the clip, Save changes and Reset.
#include "ui/editor/template/style_editor_panel.h"

#include <gtest/gtest.h>

#include "clips/style_catalogue.h"
#include "style_steps_fixture.h"

namespace tv {
namespace {

using rx::headless::text_content;
using style_test::DomNode;

// Mounts the panel alone and keeps the signals it is given, so a test can see it close itself
// through open_ and announce a change of the saved styles through revision_.
class EditorPanelTest : public style_test::StyleStepTest {
 protected:
  void mount() {
    host_.mount(rx::component(EditorPanel, props(), "EditorPanel"));
  }
  EditorPanelProps props() { return EditorPanelProps{state_, open_, revision_}; }
  // Changes the look from outside the panel, for the format current at that moment. A test that
  // needs another format calls set_format() first.
  void set_slot(const SubtitleParams& look) {
    ClipParameters p = params_.peek();
    p.subtitles.slot(p.format) = look;
    params_.set(p);
    host_.settle();
  }
  SubtitleParams slot() { return params_.peek().subtitles.slot(params_.peek().format); }
  void tab(std::string_view label) { host_.click(host_.get_text(label)); }
  // The row whose label is `label`.
  DomNode* row(std::string_view label) {
    for (DomNode* l : host_.find_all(".sub-ctl-label"))
      if (text_content(l) == label) return l->parent;
    return nullptr;
  }
  // Names the active controls of a row by title where they have one, such as colour swatches, and
  // otherwise by their text. An empty result means that no offered choice matches the stored
  // value.
  std::vector<std::string> active_in(std::string_view label) {
    std::vector<std::string> out;
    for (DomNode* n : rx::headless::query_all(row(label), ".active"))
      out.push_back(n->attr("title") ? *n->attr("title") : text_content(n));
    return out;
  }
  // Clicks the first button whose text or title matches and returns at once, so the nodes
  // collected before the click are not used after the panel has rendered again.
  void press(std::string_view row_label, std::string_view segment) {
    for (DomNode* n : rx::headless::query_all(row(row_label), "button"))
      if (text_content(n) == segment || (n->attr("title") && *n->attr("title") == segment)) {
        host_.click(n);
        return;
      }
    ADD_FAILURE() << "no " << segment << " in " << row_label;
  }
  // Gives the label of the accent button in the footer, or an empty string when the panel offers
  // nothing to save.
  std::string footer_button() {
    DomNode* b = host_.find(".sub-style-footer-btn.accent");
    return b ? text_content(b) : "";
  }

  // state() reads params_, which is a member of the base class and therefore already constructed
  // when this initialiser runs.
  EditorState state_ = state();
  rx::Signal<bool> open_{true};
  rx::Signal<std::uint64_t> revision_{0};
};

TEST_F(EditorPanelTest, PositionSegmentsFollowTheFineValue) {
  mount();
  tab("Layout");
  // The bounds belong to the lower segment: 0.6 is still Center and 0.61 is Top, 0.3 is still
  // Bottom and 0.31 is Center.
  const struct {
    float v;
    const char* active;
  } cases[] = {{0.6f, "Center"}, {0.61f, "Top"}, {0.3f, "Bottom"}, {0.31f, "Center"}, {0.0f, "Bottom"}};
  for (const auto& c : cases) {
    SubtitleParams s = slot();
    s.vertical_position = c.v;
    set_slot(s);
    EXPECT_EQ(active_in("Position"), std::vector<std::string>{c.active}) << c.v;
  }
  // The fine value goes to disk with the input event itself, and the row shows it as a whole
  // percentage: 0.42 becomes 42%.
  host_.input(rx::headless::query(row("Fine position"), "input"), "0.42");
  EXPECT_FLOAT_EQ(read_clip_params(style_test::kVideo, style_test::kClip).subtitles.horizontal.vertical_position, 0.42f);
  EXPECT_EQ(text_content(rx::headless::query(row("Fine position"), ".sub-ctl-val")), "42%");
  // A segment writes a fixed value, 0.85 for Top. The same number then serves as the value that
  // junk input must leave untouched.
  press("Position", "Top");
  EXPECT_FLOAT_EQ(slot().vertical_position, 0.85f);
  host_.input(rx::headless::query(row("Fine position"), "input"), "abc");
  EXPECT_FLOAT_EQ(slot().vertical_position, 0.85f) << "junk is ignored";
}

TEST_F(EditorPanelTest, OutlineHighlightAndShadowRows) {
  SubtitleParams s = slot();
  // An outline width that no segment offers leaves the row without an active segment, yet the
  // colour row is shown because there is an outline.
  s.outline_px = 5;
  s.word_highlight = "none";
  s.shadow_type = "diffuse";
  s.shadow_strength = "strong";
  set_slot(s);
  mount();
  EXPECT_TRUE(active_in("Outline").empty()) << "5 is none of the segments";
  EXPECT_TRUE(row("Outline colour"));
  // Off hides the Strength row but keeps the stored strength, so switching to Hard brings Strong
  // back.
  press("Shadow", "Off");
  EXPECT_FALSE(row("Strength"));
  EXPECT_EQ(slot().shadow_strength, "strong") << "kept while hidden";
  press("Shadow", "Hard");
  EXPECT_EQ(active_in("Strength"), std::vector<std::string>{"Strong"});

  tab("Animate");
  EXPECT_FALSE(row("Highlight colour"));
  // The look had no highlight and so no colour to reuse: choosing Colour starts with white and
  // makes the colour row appear.
  press("Active word", "Colour");
  EXPECT_EQ(slot().word_highlight, "color:#FFFFFF");
  EXPECT_EQ(active_in("Highlight colour"), std::vector<std::string>{"#FFFFFF"});
  s = slot();
  // The highlight is stored as mode and colour joined by a colon. Picking a swatch replaces the
  // part after the colon and keeps the mode, so strong:#ffb300 becomes strong:#4FC3F7.
  s.word_highlight = "strong:#ffb300";
  set_slot(s);
  EXPECT_EQ(active_in("Highlight colour"), std::vector<std::string>{"#FFB300"}) << "case is ignored";
  press("Highlight colour", "#4FC3F7");
  EXPECT_EQ(slot().word_highlight, "strong:#4FC3F7");
}

TEST_F(EditorPanelTest, FontDropdownMarksTheFirstFamilyAndStoresAFallback) {
  SubtitleParams s = slot();
  // The space before the comma is deliberate: the first family has to be trimmed before it can
  // match the Georgia entry.
  s.font_family = "Georgia , sans-serif";
  set_slot(s);
  mount();
  EXPECT_EQ(text_content(host_.get(".dd-trigger-label")), "Georgia");
  choose(0, "Impact");
  EXPECT_EQ(slot().font_family, "Impact, sans-serif");
  s = slot();
  // A family outside the offered list, as another source might store it, selects no entry.
  s.font_family = "Comic Sans";
  set_slot(s);
  EXPECT_EQ(host_.find_all(".dd-item.selected").size(), 0u);
}

TEST_F(EditorPanelTest, APresetLookChangedOffersSaveAsNewStyleWhichLinksTheClip) {
  // The format is set before the look, because set_slot() writes to the slot of the current
  // format.
  set_format(ExportFormat::Vertical);
  set_slot(preset_params_for_format("neon", ExportFormat::Vertical));
  mount();
  EXPECT_FALSE(host_.find(".sub-style-tag")) << "a Vertical preset look is unchanged";
  EXPECT_EQ(footer_button(), "");
  press("Colour", "#E8334A");
  EXPECT_EQ(text_content(host_.get(".sub-style-tag")), "edited");
  ASSERT_EQ(footer_button(), "Save as new style");
  // The tag comes from comparing the look with its base, not from remembering that something was
  // clicked. Going back to the preset's colour therefore clears it, and the next press sets it
  // again.
  press("Colour", "#4FC3F7");
  EXPECT_FALSE(host_.find(".sub-style-tag")) << "set back to the preset's value";
  press("Colour", "#E8334A");

  host_.click(host_.get(".sub-style-footer-btn.accent"));
  DomNode* name = host_.get(".sub-style-save-row input");
  EXPECT_EQ(name->value, "Neon Blue \u2014 custom");
  // Blank input has to be caught after trimming: three spaces are not an empty string, yet no
  // style may be created. The row stays open for another try.
  host_.input(name, "   ");
  host_.key(name, "Enter");
  EXPECT_TRUE(host_.find(".sub-style-save-row")) << "a blank name does nothing";
  EXPECT_TRUE(load_custom_subtitle_styles().empty());
  host_.input(name, "  Red neon ");
  host_.key(name, "Enter");
  EXPECT_FALSE(host_.find(".sub-style-save-row"));
  const auto styles = load_custom_subtitle_styles();
  ASSERT_EQ(styles.size(), 1u);
  EXPECT_EQ(styles[0].name, "Red neon");
  EXPECT_EQ(styles[0].base_preset, "neon");
  // Three characters of prefix and sixteen digits, 19 in all. The search below starts at index 3,
  // since the s and the underscore of the prefix are not hex digits.
  ASSERT_EQ(styles[0].id.size(), 3u + 16u);
  EXPECT_EQ(styles[0].id.substr(0, 3), "cs_");
  EXPECT_EQ(styles[0].id.find_first_not_of("0123456789abcdef", 3), std::string::npos);
  // The id has to agree in three places: the style itself, the params saved within it, and the
  // clip's slot on disk. If they differed, the clip would not be linked to its new style.
  EXPECT_EQ(styles[0].params.custom_style_id, styles[0].id);
  EXPECT_EQ(read_clip_params(style_test::kVideo, style_test::kClip).subtitles.vertical.custom_style_id,
            styles[0].id);
  // One successful save raises the counter once; the blank attempt did not count.
  EXPECT_EQ(revision_.peek(), 1u);
  EXPECT_FALSE(host_.find(".sub-style-tag"));
  // The new style is now the base. The look equals it, so the tag is gone, and the footer offers
  // to update that style.
  EXPECT_EQ(footer_button(), "Save changes");
}

// Short values are padded, so 0x1234 gets twelve zeros in front. Negative input gives all zeros,
// and the largest signed 64-bit value fills the sixteen digits exactly.
TEST_F(EditorPanelTest, NewIdsAreSixteenHexDigitsAtLeast) {
  EXPECT_EQ(new_custom_style_id(0x1234), "cs_0000000000001234");
  EXPECT_EQ(new_custom_style_id(-5), "cs_0000000000000000");
  EXPECT_EQ(new_custom_style_id(0x7fffffffffffffff), "cs_7fffffffffffffff");
  EXPECT_EQ(default_new_style_name(SubtitleParams{}), "Custom style");
}

TEST_F(EditorPanelTest, SaveChangesWritesTheLinkedStyleAndResetRestoresIt) {
  CustomSubtitleStyle mine{"cs_a", "Mine", "neon", preset_params_for_format("neon", ExportFormat::Horizontal)};
  mine.params.custom_style_id = "cs_a";
  ASSERT_TRUE(save_custom_subtitle_styles({mine}).ok());
  // The slot is linked before mounting, so the panel starts with the saved style as its base, not
  // with the neon preset.
  set_slot(mine.params);
  mount();
  EXPECT_EQ(footer_button(), "Save changes") << "also when unchanged";
  EXPECT_FALSE(host_.find(".sub-style-tag"));
  tab("Background");
  host_.input(rx::headless::query(row("Rounding"), "input"), "12");
  EXPECT_TRUE(host_.find(".sub-style-tag"));
  // For a linked look, the defaults are those of the saved style. Only the look goes back; losing
  // the id here would cut the clip off from its style.
  host_.click(host_.get_text("Reset to defaults"));
  EXPECT_EQ(slot().background_radius, mine.params.background_radius);
  EXPECT_EQ(slot().custom_style_id, "cs_a") << "the link stays";

  host_.input(rx::headless::query(row("Rounding"), "input"), "12");
  // Saving moves the base up to the current look, so the tag disappears without any change to the
  // clip.
  host_.click(host_.get(".sub-style-footer-btn.accent"));
  EXPECT_EQ(load_custom_subtitle_styles().at(0).params.background_radius, 12u);
  EXPECT_EQ(load_custom_subtitle_styles().at(0).name, "Mine");
  EXPECT_FALSE(host_.find(".sub-style-tag"));

  // Removes the style behind the panel's back while the clip still links to it. Save must not
  // bring it back, but the counter still rises, so whoever watches it learns that the list has
  // changed.
  ASSERT_TRUE(save_custom_subtitle_styles({}).ok());
  const std::uint64_t before = revision_.peek();
  host_.click(host_.get(".sub-style-footer-btn.accent"));
  EXPECT_TRUE(load_custom_subtitle_styles().empty()) << "a deleted style is not written back";
  EXPECT_EQ(revision_.peek(), before + 1);
}

TEST_F(EditorPanelTest, EditsLandInTheFormatShownAtThatMoment) {
  mount();
  // Switches the format after mounting: a panel that remembered the format from its first render
  // would write the weight into Horizontal.
  set_format(ExportFormat::Square);
  const ClipParameters before = params_.peek();
  press("Weight", "Light");
  EXPECT_EQ(params_.peek().subtitles.square.font_weight, 300u);
  EXPECT_EQ(params_.peek().subtitles.horizontal, before.subtitles.horizontal);
  EXPECT_EQ(params_.peek().subtitles.vertical, before.subtitles.vertical);
  host_.click(host_.get(".sub-style-back-btn"));
  EXPECT_FALSE(open_.peek());
}

}  // namespace
}  // namespace tv
