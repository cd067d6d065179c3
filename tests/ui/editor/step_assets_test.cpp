// The Assets step: the watermark of the shown format, the opacity percent,
// the saved watermark presets (trim, case, duplicates, failed writes), the
// text overlay rows with their ids and limits, and the outro fields.
#include "ui/editor/assets/step_assets.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/editor/assets/assets_values.h"
#include "style_steps_fixture.h"

namespace tv {
namespace {

using rx::headless::query;
using rx::headless::query_all;
using rx::headless::text_content;
using style_test::DomNode;

// Drives the Assets step through its rendered controls and checks each edit in up to three places:
// the params_ signal, the parameters read back from disk, and what the page then shows. Helpers
// look nodes up again on each call, so they follow the page as it redraws. State that must be
// there from the first render is put into params_ or the preset file before mount(); later changes
// made around the controls go through set_watermarks, which settles the page. Watermark edits
// depend on the format chosen with set_format, while text overlays are shared by the formats.
class StepAssetsTest : public style_test::StyleStepTest {
 protected:
  void mount() { StyleStepTest::mount(StepAssets, "StepAssets"); }
  // Matches the whole label text and returns the label's parent, so callers can query the input
  // beside it. A label that is not on the page gives null.
  DomNode* field(std::string_view label) {
    for (DomNode* l : host_.find_all(".field label"))
      if (text_content(l) == label) return l->parent;
    return nullptr;
  }
  DomNode* enable_box() { return host_.get(".field label.checkbox input"); }
  DomNode* button(std::string_view text) { return host_.get_text(text); }
  bool disabled(DomNode* n) { return n->attr("disabled") != nullptr; }
  // Matches by prefix because the percent is part of the label, as in "Opacity: 29%". The result
  // is empty when no such label is shown.
  std::string opacity_label() {
    for (DomNode* l : host_.find_all(".field label"))
      if (text_content(l).starts_with("Opacity")) return text_content(l);
    return "";
  }
  DomNode* opacity_slider() { return host_.get("input[type=range]"); }
  // The "Save as…" button toggles the row, so it is clicked only when the row is closed; a click
  // on an open row would close it and drop the name.
  void save_preset_named(std::string_view typed) {
    if (!host_.find(".watermark-presets-save-row")) host_.click(button("Save as\u2026"));
    DomNode* name = host_.get(".watermark-presets-save-row input");
    host_.input(name, typed);
    host_.key(name, "Enter");
  }
  // Changes a copy of the parameters and sets it whole, bypassing the controls. Settling
  // afterwards lets a mounted step redraw before the test looks at it.
  void set_watermarks(const std::function<void(FormatMap<Watermark>&)>& change) {
    ClipParameters p = params_.peek();
    change(p.watermarks);
    params_.set(p);
    host_.settle();
  }
  std::vector<DomNode*> overlay_rows() { return host_.find_all(".overlay-row"); }
  // The control number is the position among the row's children: 0 text, 1 x, 2 y, 3 size in
  // percent, 4 colour, 5 the delete button. A missing row or control throws from at().
  DomNode* overlay_input(std::size_t row, std::size_t control) {
    return overlay_rows().at(row)->children.at(control);
  }
  // These fields commit on the "change" event, so the value is set first and the event sent after
  // it. The opacity slider is driven by host_.input instead.
  void change(DomNode* input, std::string_view value) {
    input->value = std::string(value);
    host_.dispatch(input, "change");
  }
};

TEST_F(StepAssetsTest, TheWatermarkControlsEditTheShownFormatOnly) {
  mount();
  set_format(ExportFormat::Vertical);
  // Taken before the first edit, so the horizontal and square watermarks can be compared with
  // their untouched values below.
  const ClipParameters before = params_.peek();
  host_.click(enable_box());
  change(query(field("Text"), "input"), "");
  // Drop-down 1 is the font list; drop-down 0 holds the saved presets.
  choose(1, "Georgia");
  const ClipParameters stored = on_disk_params();
  EXPECT_TRUE(stored.watermarks.vertical.enabled);
  EXPECT_EQ(stored.watermarks.vertical.text, "") << "empty is allowed";
  EXPECT_EQ(stored.watermarks.vertical.font_family, "Georgia");
  EXPECT_EQ(stored.watermarks.horizontal, before.watermarks.horizontal);
  EXPECT_EQ(stored.watermarks.square, before.watermarks.square);

  host_.click(enable_box());
  change(query(field("Text"), "input"), "@still");
  EXPECT_EQ(on_disk_params().watermarks.vertical.text, "@still") << "editable while off";
  // Switching format must reload the controls: square was never edited, so it shows an unchecked
  // box and the default text, not "@still".
  set_format(ExportFormat::Square);
  EXPECT_FALSE(enable_box()->checked);
  EXPECT_EQ(query(field("Text"), "input")->value, "@tessarvolde");
}

TEST_F(StepAssetsTest, OpacityShowsTruncatedPercentAndStoresTheSliderOverAHundred) {
  // 0.555 gives 55, cut and not rounded, and -0.015 gives -1, cut towards zero. In doubles 0.29 *
  // 100 falls just below 29, so a bare cut of that product would show 28. Values too large stop at
  // the 32-bit maximum, and NaN shows 0.
  const struct {
    double stored;
    std::int32_t shown;
  } cases[] = {{0.555, 55}, {0.29, 29}, {0.57, 57}, {0.7, 70}, {1.0, 100}, {0.0, 0},
               {-0.015, -1}, {1e300, 2147483647}, {std::nan(""), 0}};
  for (const auto& c : cases) EXPECT_EQ(opacity_percent(c.stored), c.shown) << c.stored;

  set_watermarks([](FormatMap<Watermark>& m) { m.horizontal.opacity = 0.29; });
  mount();
  EXPECT_EQ(opacity_label(), "Opacity: 29%");
  EXPECT_EQ(opacity_slider()->value, "29");
  host_.input(opacity_slider(), "60");
  EXPECT_DOUBLE_EQ(on_disk_params().watermarks.horizontal.opacity, 0.6);
  EXPECT_EQ(opacity_label(), "Opacity: 60%");
  // Empty text, a fraction, letters and a number beyond 32 bits are all ignored, so the 0.6 from
  // the slider stays.
  for (const char* junk : {"", "6.5", "abc", "99999999999"}) {
    host_.input(opacity_slider(), junk);
    EXPECT_DOUBLE_EQ(params_.peek().watermarks.horizontal.opacity, 0.6) << junk;
  }
}

TEST_F(StepAssetsTest, PresetsSaveTrimmedReplaceByExactNameAndApplyAllThreeFormats) {
  set_watermarks([](FormatMap<Watermark>& m) {
    m.vertical.enabled = true;
    m.vertical.text = "@v";
    m.square.x_pct = 12;
  });
  mount();
  EXPECT_TRUE(disabled(button("Apply")));
  EXPECT_TRUE(disabled(button("Delete")));
  save_preset_named("  Brand  ");
  EXPECT_FALSE(host_.find(".watermark-presets-save-row"));
  auto presets = load_watermark_presets();
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].name, "Brand");
  // A preset holds the watermarks of all three formats, not just the one on screen.
  EXPECT_EQ(presets[0].watermarks, params_.peek().watermarks);
  EXPECT_EQ(text_content(host_.get(".watermark-presets-row .dd-trigger-label")), "Brand");
  EXPECT_FALSE(disabled(button("Apply")));

  // Saves a second preset first, so that saving "Brand" again can show that it keeps index 0 and
  // leaves "brand" alone.
  save_preset_named("brand");
  set_watermarks([](FormatMap<Watermark>& m) { m.vertical.text = "@changed"; });
  save_preset_named("Brand");
  presets = load_watermark_presets();
  ASSERT_EQ(presets.size(), 2u) << "letter case makes another preset";
  EXPECT_EQ(presets[0].name, "Brand") << "replaced in place";
  EXPECT_EQ(presets[0].watermarks.vertical.text, "@changed");
  EXPECT_EQ(presets[1].name, "brand");

  // Applying a preset saved with the watermark off moves everything back.
  set_watermarks([](FormatMap<Watermark>& m) { m = FormatMap<Watermark>{}; });
  // Saving also selects the new preset, which is why the Apply click below needs no choice from
  // the list.
  save_preset_named("Off");
  // Moves every format away from the defaults, so Apply has to restore all three to pass.
  set_watermarks([](FormatMap<Watermark>& m) {
    m.horizontal.enabled = m.vertical.enabled = m.square.enabled = true;
    m.square.y_pct = 3;
  });
  const ClipParameters before = params_.peek();
  host_.click(button("Apply"));
  EXPECT_EQ(on_disk_params().watermarks, FormatMap<Watermark>{});
  EXPECT_EQ(on_disk_params().subtitles, before.subtitles);
  EXPECT_EQ(text_content(host_.get(".watermark-presets-row .dd-trigger-label")), "Off") << "selection stays";

  // Choosing the placeholder entry clears the selection, and both buttons are disabled again.
  choose(0, "\u2014 Saved presets \u2014");
  EXPECT_TRUE(disabled(button("Apply")));
  EXPECT_TRUE(disabled(button("Delete")));
}

TEST_F(StepAssetsTest, DeleteRemovesEveryPresetOfThatNameAndAFailedSaveLeavesNothingToFind) {
  WatermarkPreset a{"Twin", FormatMap<Watermark>{}};
  WatermarkPreset b{"Other", FormatMap<Watermark>{}};
  WatermarkPreset c{"Twin", FormatMap<Watermark>{}};
  c.watermarks.horizontal.text = "second";
  // Written straight to the file because saving "Twin" twice through the step would replace the
  // first one. Only the third preset has the text "second", which tells the twins apart.
  ASSERT_TRUE(write_watermark_presets({a, b, c}).ok());
  mount();
  host_.click(host_.get(".watermark-presets-row .dd-trigger"));
  EXPECT_EQ(texts(".dd-menu .dd-item-label"),
            (std::vector<std::string>{"\u2014 Saved presets \u2014", "Twin", "Other", "Twin"}));
  // Closes the menu opened for reading its entries before choose() works the same drop-down.
  host_.click(host_.get(".dd-backdrop"));
  choose(0, "Twin");
  host_.click(button("Apply"));
  EXPECT_EQ(params_.peek().watermarks.horizontal.text, "@tessarvolde") << "the first of the two";
  // Delete goes by name, so both twins leave and one of the three presets remains.
  host_.click(button("Delete"));
  ASSERT_EQ(load_watermark_presets().size(), 1u);
  EXPECT_EQ(load_watermark_presets()[0].name, "Other");
  EXPECT_TRUE(disabled(button("Delete")));

  // The preferences folder made unwritable: the name is selected but the
  // list does not hold it; Apply and Delete find nothing.
  const fs::path file = *watermark_presets_path();
  fs::remove(file);
  // A directory at the preset file's own path makes the write fail. The capture is set up before
  // the save so that it sees the message.
  fs::create_directory(file);
  testsupport::DiagCapture diag;
  save_preset_named("Ghost");
  EXPECT_TRUE(diag.contains("[watermark_presets] save failed"));
  EXPECT_NE(text_content(host_.get(".watermark-presets-row .dd-trigger-label")), "Ghost");
  // Apply is enabled by the selected name alone, even though no preset in the list has it. Delete
  // then changes no parameters but still clears the selection.
  EXPECT_FALSE(disabled(button("Apply")));
  const ClipParameters before = params_.peek();
  host_.click(button("Apply"));
  host_.click(button("Delete"));
  EXPECT_EQ(params_.peek(), before);
  EXPECT_TRUE(disabled(button("Delete")));
}

TEST_F(StepAssetsTest, TheSaveRowClosesOnEscapeOrASecondClickAndIgnoresABlankName) {
  mount();
  host_.click(button("Save as\u2026"));
  DomNode* name = host_.get(".watermark-presets-save-row input");
  // Three spaces trim to nothing, so the button is disabled and Enter neither saves nor closes the
  // row.
  host_.input(name, "   ");
  EXPECT_TRUE(disabled(host_.get(".watermark-presets-save-row button")));
  host_.key(name, "Enter");
  EXPECT_TRUE(host_.find(".watermark-presets-save-row"));
  EXPECT_TRUE(load_watermark_presets().empty());
  host_.input(name, "Half");
  host_.key(name, "Escape");
  EXPECT_FALSE(host_.find(".watermark-presets-save-row"));
  host_.click(button("Save as\u2026"));
  EXPECT_EQ(host_.get(".watermark-presets-save-row input")->value, "");
  host_.input(host_.get(".watermark-presets-save-row input"), "Half");
  host_.click(button("Save as\u2026"));
  host_.click(button("Save as\u2026"));
  EXPECT_EQ(host_.get(".watermark-presets-save-row input")->value, "") << "forgotten on close";
}

TEST_F(StepAssetsTest, OverlayIdsNeverRepeatAfterADeletion) {
  mount();
  for (int i = 0; i < 3; ++i) host_.click(button("+ Add text overlay"));
  auto ids = [&] {
    std::vector<std::string> out;
    for (const TextOverlay& o : on_disk_params().text_overlays) out.push_back(o.id);
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<std::string>{"ov-1", "ov-2", "ov-3"}));
  const TextOverlay first = on_disk_params().text_overlays[0];
  EXPECT_EQ(first.text, "New text");
  EXPECT_EQ(first.color, "#ffffff");
  EXPECT_EQ(overlay_input(0, 3)->value, "5");
  EXPECT_EQ(overlay_input(0, 1)->value, "50");

  host_.click(overlay_input(0, 5));
  EXPECT_EQ(ids(), (std::vector<std::string>{"ov-2", "ov-3"}));
  host_.click(button("+ Add text overlay"));
  // The new id is one above the highest number still in the list, so the gap left by ov-1 is not
  // filled.
  EXPECT_EQ(ids(), (std::vector<std::string>{"ov-2", "ov-3", "ov-4"}));

  // Ids without a number after "ov-" are skipped, and "ov-007" counts as 7, giving ov-8.
  // 18446744073709551615 is the largest 64-bit value, so its successor must be formed without
  // wrapping to 0.
  const struct {
    std::vector<std::string> in_use;
    const char* next;
  } cases[] = {{{}, "ov-1"},
               {{"ov-2", "ov-2"}, "ov-3"},
               {{"title", "ov-x", "ov-", "ov-007"}, "ov-8"},
               {{"ov-18446744073709551615"}, "ov-18446744073709551616"},
               {{"ov-999"}, "ov-1000"}};
  for (const auto& c : cases) {
    std::vector<TextOverlay> list;
    for (const auto& id : c.in_use) list.push_back(TextOverlay{id});
    EXPECT_EQ(next_overlay_id(list), c.next);
  }
}

TEST_F(StepAssetsTest, OverlayFieldsStoreAndShow) {
  ClipParameters p = params_.peek();
  p.text_overlays = {TextOverlay{"ov-1"}, TextOverlay{"ov-2"}};
  p.text_overlays[0].x_pct = 33.7;
  p.text_overlays[1].color = "red;background:url(x)";
  params_.set(p);
  mount();
  EXPECT_EQ(overlay_input(0, 1)->value, "33");
  EXPECT_EQ(overlay_input(1, 4)->value, "#ffffff") << "a colour that is no plain colour is not shown";
  // Positions are shown cut to whole numbers, 33.5 as 33, and keep values outside 0 to 100. Size
  // is held between 1 and 40, so 50 becomes 40 and 0 becomes 1. The last row for each control sets
  // the value checked afterwards.
  const struct {
    std::size_t control;
    const char* typed;
    const char* shown;
  } cases[] = {{1, "33.5", "33"}, {1, "-12", "-12"}, {2, "140", "140"}, {3, "50", "40"},
               {3, "0", "1"},     {3, "12", "12"}};
  for (const auto& c : cases) {
    change(overlay_input(0, c.control), c.typed);
    EXPECT_EQ(overlay_input(0, c.control)->value, c.shown) << c.control << " " << c.typed;
  }
  const TextOverlay kept = on_disk_params().text_overlays[0];
  change(overlay_input(0, 3), "abc");
  change(overlay_input(0, 1), "");
  EXPECT_EQ(on_disk_params().text_overlays[0], kept) << "what does not parse changes nothing";
  EXPECT_EQ(overlay_input(0, 3)->value, "12") << "and the field shows the stored size again";
  EXPECT_EQ(overlay_input(0, 1)->value, "-12");
  const TextOverlay stored = on_disk_params().text_overlays[0];
  EXPECT_DOUBLE_EQ(stored.x_pct, -12);
  EXPECT_DOUBLE_EQ(stored.y_pct, 140) << "positions are not clamped";
  EXPECT_FLOAT_EQ(stored.font_size_ratio, 0.12f);
  // The limit applies to the stored ratio too: 50 is saved as 0.4, not 0.5.
  change(overlay_input(0, 3), "50");
  EXPECT_FLOAT_EQ(on_disk_params().text_overlays[0].font_size_ratio, 0.4f);
  change(overlay_input(1, 0), "Title");
  change(overlay_input(1, 4), "#00ff00");
  EXPECT_EQ(on_disk_params().text_overlays[1].text, "Title");
  EXPECT_EQ(on_disk_params().text_overlays[1].color, "#00ff00");
  set_format(ExportFormat::Square);
  EXPECT_EQ(overlay_input(1, 0)->value, "Title") << "the same in every format";
}

TEST_F(StepAssetsTest, OutroFieldsShowWhileOnAndDurationsAreLimited) {
  mount();
  // Finds the checkbox by its place in the third section, so a change in that section's layout
  // breaks this lookup. It is a lambda so that each click searches the current page.
  auto outro_box = [&] { return host_.find_all("section")[2]->children.at(1)->children.at(0)->children.at(0); };
  EXPECT_FALSE(host_.find("input[placeholder=End title text]"));
  EXPECT_EQ(host_.find_all("input[type=number]").size(), 0u);
  host_.click(outro_box());
  ASSERT_TRUE(on_disk_params().outro.enabled);
  DomNode* duration = host_.get("section input[step=0.1]");
  EXPECT_EQ(duration->value, "1.5");
  // Seconds are stored as milliseconds within 300 to 5000: 7 becomes 5000 and 0 becomes 300. 1.25
  // is stored exactly as 1250 but shown with one decimal as 1.3. Order matters, since the empty
  // and "nan" rows expect the value of the row before.
  const struct {
    const char* typed;
    std::int64_t ms;
    const char* shown;
  } cases[] = {{"7", 5000, "5"}, {"0", 300, "0.3"}, {"1.25", 1250, "1.3"}, {"", 1250, "1.3"},
               {"2", 2000, "2"}, {"nan", 2000, "2"}};
  for (const auto& c : cases) {
    change(host_.get("section input[step=0.1]"), c.typed);
    EXPECT_EQ(on_disk_params().outro.duration_ms, c.ms) << c.typed;
    EXPECT_EQ(host_.get("section input[step=0.1]")->value, c.shown) << c.typed;
  }
  change(host_.get("section input[type=text][placeholder]"), "Thanks");
  // Switching the outro off only hides its fields; the text and the 2 seconds return when it is
  // switched on again.
  host_.click(outro_box());
  EXPECT_FALSE(host_.find("section input[step=0.1]"));
  host_.click(outro_box());
  EXPECT_EQ(host_.get("section input[type=text][placeholder]")->value, "Thanks");
  EXPECT_EQ(host_.get("section input[step=0.1]")->value, "2");
}

}  // namespace
}  // namespace tv
