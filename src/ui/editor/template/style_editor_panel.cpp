/*
 * Runs the style editor: four tabs of controls, a live preview and a footer that saves or resets
 * the look. The controls write straight into the current format's slot, and each render reads the
 * slot back, so there is no separate draft to commit. The slot is compared with a base look, taken
 * from its saved style or else its preset, to decide whether it counts as edited. The footer's
 * save functions write the saved styles file and then bump styles_revision, which makes the panel
 * load the file again and compare with the new base.
 */
#include "ui/editor/template/style_editor_panel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/log.h"
#include "base/unicode.h"
#include "clips/style_catalogue.h"
#include "ui/editor/template/style_apply.h"
#include "ui/editor/template/style_controls.h"
#include "ui/editor/template/style_icons.h"
#include "ui/editor/template/style_preview.h"
#include "ui/widgets/dropdown_flat.h"

namespace tv {

using rx::el;

namespace {

const std::vector<std::string> kFonts = {"Helvetica Neue", "Arial",  "Futura",
                                         "Georgia",        "Impact", "Courier New"};

// Rounds to a whole percent for display only: 0.126 shows as 13%, while the slider keeps the exact
// value.
std::string percent(float v) { return fmt::format("{}%", static_cast<long long>(std::llround(v * 100.0f))); }
std::string em(float v) { return fmt::format("{:.2f}em", v); }

std::string trim_copy(std::string_view s) { return std::string(base::text::trim(s)); }

// The family's first name, as the Font dropdown marks it.
std::string first_family(std::string_view family) {
  // With no comma find gives npos, which min cuts to the full length. "Georgia, sans-serif"
  // becomes "Georgia", the form the dropdown's option values have; the fallback is added back by
  // on_font.
  return trim_copy(family.substr(0, std::min(family.find(','), family.size())));
}

std::int64_t unix_nanos_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

rx::El dropdown_row(std::string_view label, std::vector<DropdownOption> options, std::string value,
                    rx::Callback<void(std::string)> on_change) {
  DropdownFlatProps dd;
  dd.value = std::move(value);
  dd.options = std::move(options);
  dd.on_change = std::move(on_change);
  return el("div").cls("sub-ctl-row").children(
      el("span").cls("sub-ctl-label").text(label),
      el("div").cls("sub-ctl-grow").children(rx::component(DropdownFlat, std::move(dd), "DropdownFlat")));
}

std::vector<DropdownOption> options_of(std::initializer_list<std::pair<const char*, const char*>> list) {
  std::vector<DropdownOption> out;
  for (const auto& [value, label] : list) out.push_back({value, label, false});
  return out;
}

// A pointer to member picks the field, so one helper serves the rows that edit a string field
// directly.
Setter<std::string> string_field(std::string SubtitleParams::*field) {
  return [field](SubtitleParams& p, std::string v) { p.*field = std::move(v); };
}
// For numeric fields shown as segments, whose option values are text: "600" is stored as 600. Text
// that is no unsigned number leaves the field as it was.
Setter<std::string> unsigned_option(std::uint32_t SubtitleParams::*field) {
  return [field](SubtitleParams& p, std::string v) {
    if (const auto n = parse_unsigned(v)) p.*field = *n;
  };
}
Setter<float> float_field(float SubtitleParams::*field) {
  return [field](SubtitleParams& p, float v) { p.*field = v; };
}
Setter<std::uint32_t> unsigned_field(std::uint32_t SubtitleParams::*field) {
  return [field](SubtitleParams& p, std::uint32_t v) { p.*field = v; };
}

// What one render hands to its tabs. The current look is a reference to a local of EditorPanel, so
// a handler must not keep this struct or that reference; it copies edit and the values it needs.
struct TabInputs {
  const SubtitleParams& current;
  const Palettes& palettes;
  SlotEdit edit;
  rx::Callback<void(std::string)> on_font;
  rx::Callback<void(std::string)> on_entrance;
};

rx::El text_tab(const TabInputs& in) {
  const SubtitleParams& c = in.current;
  std::vector<DropdownOption> fonts;
  for (const auto& f : kFonts) fonts.push_back({f, f, false});
  std::vector<rx::El> rows;
  rows.push_back(dropdown_row("Font", std::move(fonts), first_family(c.font_family), in.on_font));
  // The weight is turned into text to match the option values. A look with weight 500 would light
  // no segment, and stays at 500 until one is clicked.
  rows.push_back(segmented_control_row(
      "Weight", {{"300", "Light"}, {"400", "Regular"}, {"600", "Semi"}, {"700", "Bold"}},
      std::to_string(c.font_weight), unsigned_option(&SubtitleParams::font_weight), in.edit));
  rows.push_back(range_slider_row("Size", percent(c.font_size_ratio), "0.03", c.font_size_ratio, "0.18",
                                  "0.005", float_field(&SubtitleParams::font_size_ratio), in.edit));
  rows.push_back(range_slider_row("Spacing", em(c.letter_spacing), "-0.05", c.letter_spacing, "0.1",
                                  "0.005", float_field(&SubtitleParams::letter_spacing), in.edit));
  rows.push_back(range_slider_row("Line height", fmt::format("{:.1f}", c.line_height), "0.8",
                                  c.line_height, "2.0", "0.1",
                                  float_field(&SubtitleParams::line_height), in.edit));
  rows.push_back(color_swatch_row("Colour", in.palettes.text, c.text_color,
                                  string_field(&SubtitleParams::text_color), in.edit));
  rows.push_back(segmented_control_row("Transform", {{"none", "Normal"}, {"uppercase", "UPPER"}},
                                       c.text_transform, string_field(&SubtitleParams::text_transform),
                                       in.edit));
  rows.push_back(segmented_control_row("Align", {{"left", "Left"}, {"center", "Center"}, {"right", "Right"}},
                                       c.text_align, string_field(&SubtitleParams::text_align), in.edit));
  rows.push_back(segmented_control_row(
      "Outline", {{"0", "None"}, {"1", "Thin"}, {"2", "Medium"}, {"3", "Thick"}},
      std::to_string(c.outline_px), unsigned_option(&SubtitleParams::outline_px), in.edit));
  // Hiding the row does not clear the colour: it stays in the slot and is used again when an
  // outline is chosen.
  if (c.outline_px != 0)
    rows.push_back(color_swatch_row("Outline colour", in.palettes.outline, c.outline_color,
                                    string_field(&SubtitleParams::outline_color), in.edit));
  rows.push_back(segmented_control_row("Shadow", {{"off", "Off"}, {"diffuse", "Diffuse"}, {"hard", "Hard"}},
                                       c.shadow_type, string_field(&SubtitleParams::shadow_type), in.edit));
  // Anything but "off" shows the strength, whereas the glow size below needs exactly "on".
  if (c.shadow_type != "off")
    rows.push_back(segmented_control_row("Strength", {{"light", "Light"}, {"strong", "Strong"}},
                                         c.shadow_strength,
                                         string_field(&SubtitleParams::shadow_strength), in.edit));
  rows.push_back(segmented_control_row("Glow", {{"off", "Off"}, {"on", "On"}}, c.glow,
                                       string_field(&SubtitleParams::glow), in.edit));
  if (c.glow == "on")
    rows.push_back(number_slider_row("Glow size", fmt::format("{}px", c.glow_size), c.glow_size,
                                     unsigned_field(&SubtitleParams::glow_size), in.edit));
  return el("div").cls("sub-tab-body").children_list(std::move(rows));
}

rx::El background_tab(const TabInputs& in) {
  const SubtitleParams& c = in.current;
  return el("div").cls("sub-tab-body").children(
      range_slider_row("Opacity", percent(c.background_opacity), "0", c.background_opacity, "1", "0.05",
                       float_field(&SubtitleParams::background_opacity), in.edit),
      color_swatch_row("Colour", in.palettes.background, c.background_color,
                       string_field(&SubtitleParams::background_color), in.edit),
      number_slider_row("Rounding", fmt::format("{}px", c.background_radius), c.background_radius,
                        unsigned_field(&SubtitleParams::background_radius), in.edit));
}

rx::El animate_tab(const TabInputs& in) {
  // The lambdas copy the two by name: clang 14 (the fuzz build) cannot
  // capture a structured binding.
  const auto [mode, colour] = parse_word_highlight(in.current.word_highlight);
  // The mode and the colour share the one field word_highlight. A mode button therefore writes the
  // current colour back along with its mode, and a swatch the current mode along with its colour;
  // both rely on the values parsed in this render.
  std::vector<rx::El> modes;
  for (const auto& [value, label] :
       std::initializer_list<std::pair<const char*, const char*>>{{"none", "None"}, {"color", "Colour"}, {"strong", "Strong"}}) {
    modes.push_back(el("button")
                        .cls(mode == value ? "seg active" : "seg")
                        .on("click",
                            [edit = in.edit, m = std::string(value), colour = colour](rx::Event& e) {
                              e.stop_propagation();
                              edit([&](SubtitleParams& p) { set_word_highlight(p, m, colour); });
                            })
                        .text(label));
  }
  // Stays an empty element while the mode is "none", and is passed on as a child all the same.
  rx::El highlight_colours;
  if (mode != "none") {
    std::vector<rx::El> swatches;
    for (const std::string& c : in.palettes.highlight)
      swatches.push_back(el("button")
                             .cls(same_colour(c, colour) ? "swatch active" : "swatch")
                             .style(fmt::format("background: {};", c))
                             .attr("title", c)
                             .on("click", [edit = in.edit, mode = mode, c](rx::Event& e) {
                               e.stop_propagation();
                               edit([&](SubtitleParams& p) { set_word_highlight(p, mode, c); });
                             }));
    highlight_colours = el("div").cls("sub-ctl-row sub-ctl-row-top").children(
        el("span").cls("sub-ctl-label").text("Highlight colour"),
        el("div").cls("swatch-row").children_list(std::move(swatches)));
  }
  return el("div").cls("sub-tab-body").children(
      dropdown_row("Line entrance",
                   options_of({{"none", "None"}, {"fade-in", "Fade in"}, {"pop", "Pop"},
                               {"zoom-irregular", "Zoom"}, {"fade-active", "Fade words"}}),
                   in.current.line_entrance, in.on_entrance),
      el("div").cls("sub-ctl-row").children(el("span").cls("sub-ctl-label").text("Active word"),
                                            el("div").cls("seg-control").children_list(std::move(modes))),
      std::move(highlight_colours));
}

// Maps any height to the nearest named segment for display. 0.7 gives "0.85", 0.5 gives "0.5" and
// 0.2 gives "0.08"; a value equal to a threshold falls to the lower segment. The returned texts
// must stay identical to the option values in layout_tab, or no button lights up.
std::string position_segment(float v) {
  if (v > 0.6f) return "0.85";
  if (v > 0.3f) return "0.5";
  return "0.08";
}

rx::El layout_tab(const TabInputs& in) {
  const SubtitleParams& c = in.current;
  // The segments carry their heights as text, so a click on Top stores 0.85. The fine slider edits
  // the same field: moved to 0.7 it still lights Top, without the stored value snapping to 0.85.
  Setter<std::string> position = [](SubtitleParams& p, std::string v) {
    if (const auto f = parse_slider_float(v)) p.vertical_position = *f;
  };
  return el("div").cls("sub-tab-body").children(
      segmented_control_row("Position", {{"0.85", "Top"}, {"0.5", "Center"}, {"0.08", "Bottom"}},
                            position_segment(c.vertical_position), position, in.edit),
      range_slider_row("Fine position", percent(c.vertical_position), "0", c.vertical_position, "1",
                       "0.02", float_field(&SubtitleParams::vertical_position), in.edit),
      range_slider_row("Max width", percent(c.width), "0.2", c.width, "1", "0.02",
                       float_field(&SubtitleParams::width), in.edit));
}

}  // namespace

// The look that "edited" and the reset are measured against. A slot can still carry the id of a
// style that has since been deleted, because deleting does not touch the slot; the search then
// finds nothing and the preset named by current.style is used, as for a slot with no link.
SubtitleParams base_look(const SubtitleParams& current, ExportFormat format,
                         const std::vector<CustomSubtitleStyle>& saved) {
  if (!current.custom_style_id.empty())
    for (const CustomSubtitleStyle& s : saved)
      if (s.id == current.custom_style_id) return s.params;
  return preset_params_for_format(current.style, format);
}

// Suggests a name from the preset the look started from: a preset named Neon would give "Neon —
// custom". If no preset has that id, the plain name is used.
std::string default_new_style_name(const SubtitleParams& current) {
  for (const StyleSpec& s : load_style_presets().styles)
    if (s.id == current.style) return fmt::format("{} \u2014 custom", s.name);
  return "Custom style";
}

// Pads to 16 hex digits, so 255 gives "cs_00000000000000ff"; a time before the epoch counts as 0.
// The id depends on the time alone, so equal times give equal ids.
std::string new_custom_style_id(std::int64_t unix_nanos) {
  return fmt::format("cs_{:016x}", static_cast<std::uint64_t>(std::max<std::int64_t>(unix_nanos, 0)));
}

// Stores the current look under a new id and links the slot to it. The file is written first and
// the slot is linked only if that worked; the other order could leave the slot naming a style that
// was never stored. A name of nothing but whitespace does nothing at all.
void save_as_new_style(const EditorPanelProps& props, std::string_view typed_name,
                       std::int64_t unix_nanos) {
  const std::string name = trim_copy(typed_name);
  if (name.empty()) return;
  // Peeked at the time of the call, so the look stored is the slot as it is now, not as it was
  // when the props were made.
  const ClipParameters& params = props.state.params.peek();
  SubtitleParams slot = params.subtitles.slot(params.format);
  const std::string id = new_custom_style_id(unix_nanos);
  std::vector<CustomSubtitleStyle> styles = load_custom_subtitle_styles();
  CustomSubtitleStyle added{id, name, slot.style, slot};
  // The copied slot may still hold the id of the style it came from; the stored look must name its
  // own.
  added.params.custom_style_id = id;
  styles.push_back(std::move(added));
  const base::Status st = save_custom_subtitle_styles(styles);
  if (!st.ok())
    base::diag("subtitle_style_presets", "add failed: {}", st.error().chain());
  else
    edit_current_slot(props.state, [&](SubtitleParams& s) { s.custom_style_id = id; });
  // Bumped after a failed write too, which merely causes another render.
  props.styles_revision.set(props.styles_revision.peek() + 1);
}

// Overwrites the linked style's look with the slot and keeps its id and name. If the id is no
// longer in the file, nothing is written. Slots that took this style earlier hold their own
// copies, so they do not change with it.
void update_saved_style(const EditorPanelProps& props) {
  const ClipParameters& params = props.state.params.peek();
  const SubtitleParams slot = params.subtitles.slot(params.format);
  std::vector<CustomSubtitleStyle> styles = load_custom_subtitle_styles();
  const auto it = std::find_if(styles.begin(), styles.end(),
                               [&](const CustomSubtitleStyle& s) { return s.id == slot.custom_style_id; });
  if (it != styles.end()) {
    it->params = slot;
    const base::Status st = save_custom_subtitle_styles(styles);
    if (!st.ok()) base::diag("subtitle_style_presets", "update failed: {}", st.error().chain());
  }
  props.styles_revision.set(props.styles_revision.peek() + 1);
}

rx::El EditorPanel(rx::Cx& cx, const EditorPanelProps& props) {
  const EditorState& state = props.state;
  const ClipParameters& params = state.params.read();
  const SubtitleParams current = params.subtitles.slot(params.format);
  auto active_tab = cx.signal<std::string>("text");
  auto save_row_open = cx.signal<bool>(false);
  auto new_style_name = cx.signal<std::string>();
  // A saved style written by the footer is the new base: render again on it.
  props.styles_revision.read();

  // An unlinked slot needs only its preset as a base, so the file is not read for it.
  const std::vector<CustomSubtitleStyle> saved =
      current.custom_style_id.empty() ? std::vector<CustomSubtitleStyle>{} : load_custom_subtitle_styles();
  const SubtitleParams base = base_look(current, params.format, saved);
  const bool modified = !same_style_params(current, base);

  // Copies state because the handlers that hold this function run after the render has ended.
  const SlotEdit edit = [state](const SlotChange& change) { edit_current_slot(state, change); };
  auto on_font = cx.callback<void(std::string)>([edit](std::string f) {
    // Adds a generic fallback, so choosing Arial stores "Arial, sans-serif".
    edit([&](SubtitleParams& p) { p.font_family = f + ", sans-serif"; });
  });
  auto on_entrance = cx.callback<void(std::string)>([edit](std::string v) {
    edit([&](SubtitleParams& p) { p.line_entrance = v; });
  });
  const TabInputs in{current, load_style_presets().palettes, edit, on_font, on_entrance};
  const std::string& tab = active_tab.read();
  // Only the chosen tab's controls are built; an id that matches none of the three shows the text
  // tab, which is also the starting one.
  rx::El body = tab == "background" ? background_tab(in)
                : tab == "animate"  ? animate_tab(in)
                : tab == "layout"   ? layout_tab(in)
                                    : text_tab(in);

  std::vector<rx::El> tabs;
  for (const auto& [id, label] : std::initializer_list<std::pair<const char*, const char*>>{
           {"text", "Text"}, {"background", "Background"}, {"animate", "Animate"}, {"layout", "Layout"}})
    tabs.push_back(el("button")
                       .cls(tab == id ? "sub-style-tab active" : "sub-style-tab")
                       .on("click", [active_tab, id = std::string(id)](rx::Event&) { active_tab.set(id); })
                       .text(label));

  // Shared by the Enter key and the Save button.
  const auto save_new = [props, new_style_name, save_row_open] {
    const std::string typed = new_style_name.peek();
    // save_as_new_style refuses a blank name as well, but silently. Testing here keeps the row
    // open, so the user can go on typing.
    if (trim_copy(typed).empty()) return;
    save_as_new_style(props, typed, unix_nanos_now());
    save_row_open.set(false);
    new_style_name.set("");
  };
  // Two forms: the name row while a new style is being saved, otherwise the save and reset
  // buttons.
  rx::El footer;
  if (save_row_open.read()) {
    footer = el("div").cls("sub-style-save-row").children(
        el("input").attr("type", "text").attr("placeholder", "Style name\u2026")
            .bind_value(new_style_name)
            .on("keydown", [save_new](rx::Event& e) {
              if (e.key == "Enter") save_new();
            }),
        el("button").cls("sub-style-save-ok").on("click", [save_new](rx::Event&) { save_new(); }).text("Save"),
        el("button").cls("sub-style-save-cancel")
            .on("click", [save_row_open, new_style_name](rx::Event&) {
              save_row_open.set(false);
              new_style_name.set("");
            })
            .text("\u2715"));
  } else {
    rx::El accent;
    // A slot linked to a saved style offers to update it, whether or not it differs. An unlinked
    // slot offers a new style only once it differs from its preset, and otherwise the accent stays
    // empty.
    if (!current.custom_style_id.empty())
      accent = el("button").cls("sub-style-footer-btn accent")
                   .on("click", [props](rx::Event&) { update_saved_style(props); })
                   .text("Save changes");
    else if (modified)
      accent = el("button").cls("sub-style-footer-btn accent")
                   .on("click", [new_style_name, save_row_open, name = default_new_style_name(current)](rx::Event&) {
                     // The suggestion is filled in before the row opens, so the input starts with
                     // it and replaces whatever was typed earlier.
                     new_style_name.set(name);
                     save_row_open.set(true);
                   })
                   .text("Save as new style");
    footer = el("div").cls("sub-style-footer-row").children(
        std::move(accent),
        el("button").cls("sub-style-footer-btn reset")
            .on("click", [state, base](rx::Event&) {
              // Puts back the base computed in this render: the saved look for a linked slot,
              // otherwise the preset's look for this format. The whole slot is replaced, and since
              // a style can be saved while subtitles are hidden, its stored look may be disabled;
              // subtitles are therefore switched on afterwards.
              edit_current_slot(state, [&](SubtitleParams& s) {
                s = base;
                s.enabled = true;
              });
            })
            .text("Reset to defaults"));
  }

  // The preview is drawn from the slot itself, so it follows each edit as the panel renders again.
  return el("div").cls("sub-style-editor").children(
      el("div").cls("sub-style-editor-back").children(
          el("button").cls("sub-style-back-btn")
              .on("click", [open = props.editor_open](rx::Event&) { open.set(false); })
              .children(el("span").inner_html(style_icons::back_chevron()), rx::text("All styles")),
          modified ? el("span").cls("sub-style-tag").text("edited") : rx::nothing()),
      el("div").cls("sub-style-editor-preview").children(
          styled_words(current, {"This", "is", "subtitle", "style"}, 2, 20.0f)),
      el("div").cls("sub-style-tabs").children_list(std::move(tabs)),
      el("div").cls("sub-style-editor-body").children(std::move(body)),
      el("div").cls("sub-style-footer").children(std::move(footer)));
}

}  // namespace tv
