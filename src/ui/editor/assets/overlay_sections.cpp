/*
 * Draws the text overlay rows and the outro card from the current parameters, and sends each edit
 * back through save_params. Drawing uses read, so that a change to the parameters draws the
 * sections again, while handlers use peek or the parameters that save_params hands them. Handlers
 * hold an overlay's index and not a reference to it, because the list can change between the
 * drawing and the event; each one checks the index before using it.
 */
#include "ui/editor/assets/overlay_sections.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "clips/css_checks.h"
#include "reactive/reactive.h"
#include "ui/editor/assets/assets_values.h"
#include "ui/editor/number_fields.h"

namespace tv {

using rx::el;

namespace {

// Changes the overlay at `index` by the save rule; an index past the end
// (the list shrank since the row was drawn) changes nothing.
template <class F>
void edit_overlay(const EditorState& state, std::size_t index, F&& change) {
  // Tested before save_params is called, so a stale index does not even cause a save.
  if (index >= state.params.peek().text_overlays.size()) return;
  save_params(state, [&](ClipParameters& p) { change(p.text_overlays[index]); });
}

// The min and max attributes guide the browser's control but do not limit what a handler receives,
// so a handler that needs a limit has to apply its own, as the size field does.
rx::El number_input(std::string_view min, std::string_view max, std::int32_t shown,
                    rx::EventHandler on_change) {
  return el("input").attr("type", "number").attr("min", min).attr("max", max)
      .value(std::to_string(shown)).on("change", std::move(on_change));
}

rx::El overlay_row(const EditorState& state, std::size_t i, const TextOverlay& o) {
  return el("div").cls("overlay-row").children(
      el("input").attr("type", "text").value(o.text).on("change", [state, i](rx::Event& e) {
        edit_overlay(state, i, [&](TextOverlay& x) { x.text = e.value; });
      }),
      number_input("0", "100", position_field(o.x_pct), [state, i](rx::Event& e) {
        // Text that does not parse leaves the old position in place. The fraction is kept although
        // the field shows a whole number: 12.7 is stored as typed and shown as 12.
        if (const auto v = parse_float_field<double>(e.value))
          edit_overlay(state, i, [&](TextOverlay& x) { x.x_pct = *v; });
      }),
      number_input("0", "100", position_field(o.y_pct), [state, i](rx::Event& e) {
        if (const auto v = parse_float_field<double>(e.value))
          edit_overlay(state, i, [&](TextOverlay& x) { x.y_pct = *v; });
      }),
      number_input("1", "40", size_field(o.font_size_ratio), [state, i](rx::Event& e) {
        // The typed percent is stored as a clamped ratio, so 55 is stored as 0.4 and shown as 40
        // at the next drawing.
        if (const auto v = size_ratio_from_text(e.value))
          edit_overlay(state, i, [&](TextOverlay& x) { x.font_size_ratio = *v; });
      }),
      el("input").attr("type", "color").value(drawable_overlay_colour(o.color))
          .on("change", [state, i](rx::Event& e) {
            edit_overlay(state, i, [&](TextOverlay& x) { x.color = e.value; });
          }),
      el("button").cls("danger").on("click", [state, i](rx::Event&) {
        // Repeats edit_overlay's test, because that helper hands over a single overlay and a
        // removal needs the list. Erasing past the end would be undefined.
        if (i >= state.params.peek().text_overlays.size()) return;
        save_params(state, [&](ClipParameters& p) {
          p.text_overlays.erase(p.text_overlays.begin() + static_cast<std::ptrdiff_t>(i));
        });
      }).text("\u00d7"));
}

}  // namespace

rx::El text_overlays_section(const EditorState& state) {
  const std::vector<TextOverlay>& overlays = state.params.read().text_overlays;
  std::vector<rx::El> rows;
  std::set<std::string> keys;
  for (std::size_t i = 0; i < overlays.size(); ++i) {
    // A synced file may repeat an id; the rows still need distinct keys.
    std::string key = overlays[i].id;
    // Insertion fails for a key already taken, and the row's index then tells the two apart: a
    // second "ov-1" at index 1 gets "ov-1#1".
    if (!keys.insert(key).second) key += "#" + std::to_string(i);
    // Records the lengthened key as well, so that a later id that happens to read "ov-1#1" is also
    // seen as taken. For an unchanged key this does nothing.
    keys.insert(key);
    rows.push_back(overlay_row(state, i, overlays[i]).key(key));
  }
  return el("section").children(
      el("h4").text("Text overlays"),
      el("button").cls("primary")
          .on("click", [state](rx::Event&) {
            save_params(state, [](ClipParameters& p) {
              TextOverlay o;
              // The id is worked out from the same list the overlay is added to, inside the save,
              // so it cannot clash with an overlay added since the drawing.
              o.id = next_overlay_id(p.text_overlays);
              p.text_overlays.push_back(std::move(o));
            });
          })
          .text("+ Add text overlay"),
      rx::fragment(std::move(rows)));
}

rx::El outro_section(const EditorState& state) {
  const OutroSpec& outro = state.params.read().outro;
  // Stays empty while the outro is off. Switching it off hides the text and duration fields but
  // leaves their stored values for the next time it is on.
  rx::El fields;
  if (outro.enabled)
    fields = rx::frag(
        el("div").cls("field").children(
            el("input").attr("type", "text").attr("placeholder", "End title text").value(outro.text)
                .on("change", [state](rx::Event& e) {
                  save_params(state, [&](ClipParameters& p) { p.outro.text = e.value; });
                })),
        el("div").cls("field").children(
            el("label").text("Duration (s) "),
            el("input").attr("type", "number").attr("min", "0.3").attr("max", "5").attr("step", "0.1")
                .value(duration_text(outro.duration_ms))
                .on("change", [state](rx::Event& e) {
                  // Text that does not parse saves nothing; a number outside the limits is stored
                  // as the nearest one, so 0.1 becomes 300 ms.
                  if (const auto ms = duration_ms_from_text(e.value))
                    save_params(state, [&](ClipParameters& p) { p.outro.duration_ms = *ms; });
                })));
  return el("section").children(
      el("h4").text("Outro"),
      el("div").cls("field").children(el("label").children(
          el("input").attr("type", "checkbox").checked(outro.enabled)
              .on("change", [state](rx::Event& e) {
                const bool on = e.value == "true";
                save_params(state, [&](ClipParameters& p) { p.outro.enabled = on; });
              }),
          rx::text(" Fade out + end title"))),
      std::move(fields));
}

}  // namespace tv
