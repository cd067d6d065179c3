/*
 * Draws the watermark controls for the current format and carries out the preset actions. Field
 * edits go through edit_current_watermark into one format's slot, while presets save and replace
 * the watermarks of all formats together. The actions share WatermarkPresetState with the drawing:
 * saving and deleting change the stored list and then raise revision, so that the step loads it
 * again, and applying works on the list as it was last drawn.
 */
#include "ui/editor/assets/watermark_section.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "base/log.h"
#include "base/unicode.h"
#include "clips/css_checks.h"
#include "ui/editor/assets/assets_values.h"
#include "ui/editor/settings/step_settings.h"
#include "ui/widgets/dropdown_flat.h"

namespace tv {

using rx::el;

namespace {

// Each name serves both as the value stored in the watermark and as the label in the dropdown.
const char* const kWatermarkFonts[] = {"Helvetica Neue", "Arial",  "Futura",
                                       "Georgia",        "Impact", "Courier New"};

std::string trimmed(std::string_view s) { return std::string(base::text::trim(s)); }

// The slot is chosen by the format found in the parameters during the save, not by the one that
// was current when the control was drawn.
template <class F>
void edit_current_watermark(const EditorState& state, F&& change) {
  save_params(state, [&](ClipParameters& p) { change(p.watermarks.slot(p.format)); });
}

// Clears the name too, so that the row opens empty the next time, whether it was closed by saving,
// by Escape or by the button.
void close_save_row(const WatermarkPresetState& s) {
  s.typed_name.set("");
  s.save_row_open.set(false);
}

// Draws the preset dropdown with its buttons, and below it the naming row while that is open.
// Apply and Delete are disabled while no preset is selected.
rx::El preset_rows(const EditorState& state, const WatermarkPresetState& s,
                   rx::Callback<void(std::string)> on_pick) {
  // The empty value stands for no selection: it is shown when selected holds nothing, and picking
  // it clears the selection.
  std::vector<DropdownOption> options{{"", "\u2014 Saved presets \u2014", false}};
  for (const WatermarkPreset& p : *s.shown) options.push_back({p.name, p.name, false});
  DropdownFlatProps dd;
  dd.value = s.selected.read().value_or("");
  dd.options = std::move(options);
  dd.on_change = std::move(on_pick);
  const bool none = !s.selected.read().has_value();
  rx::El row = el("div").cls("field watermark-presets-row").children(
      rx::component(DropdownFlat, std::move(dd), "DropdownFlat"),
      el("button").cls("primary").flag("disabled", none)
          .on("click", [state, s](rx::Event&) { apply_selected_preset(state, s); }).text("Apply"),
      el("button").cls("ghost")
          .on("click", [s](rx::Event&) {
            if (s.save_row_open.peek())
              close_save_row(s);
            else
              s.save_row_open.set(true);
          })
          .text("Save as\u2026"),
      el("button").cls("danger").flag("disabled", none)
          .on("click", [s](rx::Event&) { delete_selected_preset(s); }).text("Delete"));
  if (!s.save_row_open.read()) return row;
  // Trims as save_typed_preset does, so the Save button is disabled exactly when saving would do
  // nothing. A name of spaces counts as blank.
  const bool blank = trimmed(s.typed_name.read()).empty();
  return rx::frag(
      std::move(row),
      el("div").cls("field watermark-presets-save-row").children(
          el("input").attr("type", "text").attr("placeholder", "Preset name")
              .bind_value(s.typed_name)
              .on("keydown", [state, s](rx::Event& e) {
                // Enter does not pass through the Save button, so its disabled state is no
                // protection here; save_typed_preset tests for a blank name itself.
                if (e.key == "Enter")
                  save_typed_preset(state, s);
                else if (e.key == "Escape")
                  close_save_row(s);
              }),
          el("button").cls("primary").flag("disabled", blank)
              .on("click", [state, s](rx::Event&) { save_typed_preset(state, s); }).text("Save")),
      el("p").cls("muted").text(
          "Saves the current watermark text, position, font, and opacity for all three formats."));
}

}  // namespace

// Stores the watermarks of all formats under the trimmed name, so " Logo " is saved as "Logo".
void save_typed_preset(const EditorState& state, const WatermarkPresetState& s) {
  const std::string name = trimmed(s.typed_name.peek());
  if (name.empty()) return;
  save_watermark_preset(name, state.params.peek().watermarks);
  close_save_row(s);
  // Selected under the trimmed name, which is the one the reloaded list is searched for; revision
  // then brings on that reload.
  s.selected.set(name);
  s.revision.set(s.revision.peek() + 1);
}

// Replaces the clip's watermarks, for every format, with those of the selected preset.
void apply_selected_preset(const EditorState& state, const WatermarkPresetState& s) {
  const auto& selected = s.selected.peek();
  if (!selected) return;
  const auto it = std::find_if(s.shown->begin(), s.shown->end(),
                               [&](const WatermarkPreset& p) { return p.name == *selected; });
  // The selected name may be absent from the list last drawn; the clip is then left as it is.
  if (it == s.shown->end()) return;
  // Copied because a render assigns a new list to shown, which would leave the iterator dangling
  // if it happened during the save.
  const WatermarkPreset preset = *it;
  base::diag("diag/preset", "Apply preset='{}' watermarks={}", preset.name, debug_string(preset.watermarks));
  save_params(state, [&](ClipParameters& p) { p.watermarks = preset.watermarks; });
  base::diag("diag/preset", "Apply done");
}

// Removes every entry with the selected name from the stored list.
void delete_selected_preset(const WatermarkPresetState& s) {
  const auto selected = s.selected.peek();
  if (!selected) return;
  // Loaded afresh and not taken from shown, since the whole list is written back: presets stored
  // since the last render would otherwise be lost.
  std::vector<WatermarkPreset> list = load_watermark_presets();
  const auto removed = std::erase_if(list, [&](const WatermarkPreset& p) { return p.name == *selected; });
  // When the name is already gone there is nothing to write, but the selection is still cleared
  // and the list reloaded.
  if (removed > 0) {
    const base::Status st = write_watermark_presets(list);
    if (!st.ok()) base::diag("watermark_presets", "delete failed: {}", st.error().chain());
  }
  s.selected.set(std::nullopt);
  // Raised after a failed write too, so the dropdown shows what is really stored.
  s.revision.set(s.revision.peek() + 1);
}

rx::El watermark_section(const EditorState& state, const WatermarkPresetState& presets,
                         rx::Callback<void(std::string)> on_pick_preset,
                         rx::Callback<void(std::string)> on_font) {
  const ClipParameters& params = state.params.read();
  const Watermark& wm = params.watermarks.slot(params.format);
  // One text serves the label and the slider, so the two always agree.
  const std::string percent = std::to_string(opacity_percent(wm.opacity));
  std::vector<DropdownOption> fonts;
  for (const char* f : kWatermarkFonts) fonts.push_back({f, f, false});
  DropdownFlatProps font_dd;
  // The dropdown shows what drawable_watermark_font returns for the stored font; the stored name
  // changes only when the user picks one.
  font_dd.value = drawable_watermark_font(wm.font_family);
  font_dd.options = std::move(fonts);
  font_dd.on_change = std::move(on_font);
  return el("section").children(
      el("h4").text("Watermark"), preset_rows(state, presets, std::move(on_pick_preset)),
      el("div").cls("field").children(el("label").cls("checkbox").children(
          el("input").attr("type", "checkbox").checked(wm.enabled)
              .on("change", [state](rx::Event& e) {
                const bool on = e.value == "true";
                edit_current_watermark(state, [&](Watermark& w) { w.enabled = on; });
              }),
          rx::text(" Enable watermark"))),
      el("div").cls("field").children(
          el("label").text("Text"),
          el("input").attr("type", "text").value(wm.text).on("change", [state](rx::Event& e) {
            edit_current_watermark(state, [&](Watermark& w) { w.text = e.value; });
          })),
      el("div").cls("field").children(el("label").text("Font"),
                                      rx::component(DropdownFlat, std::move(font_dd), "DropdownFlat")),
      el("div").cls("field").children(
          el("label").text(fmt::format("Opacity: {}%", percent)),
          el("input").attr("type", "range").attr("min", "0").attr("max", "100").attr("step", "5")
              .value(percent)
              .on("input", [state](rx::Event& e) {
                // The input event fires while the slider is being dragged, so each step is saved
                // and the label keeps up. A value of 35 is stored as 0.35, and text that does not
                // parse is ignored.
                const auto v = parse_percent_text(e.value);
                if (!v) return;
                edit_current_watermark(state, [&](Watermark& w) { w.opacity = *v / 100.0; });
              })),
      el("div").cls("field").children(el("p").cls("muted").text(
          "Drag the watermark in the preview to position it \u2014 hover it for a resize frame.")));
}

}  // namespace tv
