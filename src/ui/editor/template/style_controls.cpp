/*
 * Builds the style editor's swatch, slider and segment rows and turns their events into slot
 * edits. A click or slider input is made into a value, wrapped with the row's setter into one
 * change, and handed to the edit function, so the rows never touch the clip's parameters
 * themselves. What a row shows comes from the arguments of the render that built it; it keeps no
 * state of its own.
 */
#include "ui/editor/template/style_controls.h"

#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "reactive/reactive.h"
#include "ui/editor/number_fields.h"

namespace tv {

using rx::el;

namespace {

rx::El label_span(std::string_view label) { return el("span").cls("sub-ctl-label").text(label); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Shared by swatches and segments. The handler owns copies of setter, value and edit, because it
// runs after the render that made it has returned. The change passed to edit refers to those
// copies and must be used during the call.
template <class V>
rx::EventHandler on_click_set(Setter<V> set, V value, SlotEdit edit) {
  return [set = std::move(set), value = std::move(value), edit = std::move(edit)](rx::Event& e) {
    e.stop_propagation();
    edit([&](SubtitleParams& p) { set(p, value); });
  };
}

rx::El slider(std::string_view label, std::string_view shown, std::string_view min,
              std::string_view value, std::string_view max, std::string_view step,
              rx::EventHandler on_input) {
  return el("div").cls("sub-ctl-row").children(
      label_span(label),
      el("div").cls("sub-ctl-slider").children(
          el("input").attr("type", "range").attr("min", min).attr("max", max).attr("step", step)
              .value(value).on("input", std::move(on_input)),
          el("span").cls("sub-ctl-val").text(shown)));
}

}  // namespace

std::optional<float> parse_slider_float(std::string_view text) { return parse_float_field<float>(text); }

// Takes one leading '+' and then digits only: "+12" gives 12, while "", "+", "++1", "-1" and "1.5"
// give nothing. 4294967296 passes the digit check but overflows 32 bits, so from_chars reports an
// error and the result is again nothing.
std::optional<std::uint32_t> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// Compares text, not colour values: "#FFF" equals "#fff", but "#fff" and "#ffffff" differ by
// length. Only ASCII letters are folded.
bool same_colour(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

rx::El color_swatch_row(std::string_view label, const std::vector<std::string>& colours,
                        std::string_view current, Setter<std::string> set, SlotEdit edit) {
  std::vector<rx::El> swatches;
  for (const std::string& c : colours)
    swatches.push_back(el("button")
                           .cls(same_colour(c, current) ? "swatch active" : "swatch")
                           .style(fmt::format("background: {};", c))
                           .attr("title", c)
                           .on("click", on_click_set<std::string>(set, c, edit)));
  return el("div").cls("sub-ctl-row sub-ctl-row-top").children(
      label_span(label), el("div").cls("swatch-row").children_list(std::move(swatches)));
}

rx::El range_slider_row(std::string_view label, std::string_view shown, std::string_view min,
                        float value, std::string_view max, std::string_view step,
                        Setter<float> set, SlotEdit edit) {
  return slider(label, shown, min, fmt::format("{}", value), max, step,
                [set = std::move(set), edit = std::move(edit)](rx::Event& e) {
                  const auto v = parse_slider_float(e.value);
                  // Text that does not parse ends here, before edit, so it causes no save.
                  if (!v) return;
                  edit([&](SubtitleParams& p) { set(p, *v); });
                });
}

// The range is fixed at 0 to 20 in steps of 1 for each row built here.
rx::El number_slider_row(std::string_view label, std::string_view shown, std::uint32_t value,
                         Setter<std::uint32_t> set, SlotEdit edit) {
  return slider(label, shown, "0", std::to_string(value), "20", "1",
                [set = std::move(set), edit = std::move(edit)](rx::Event& e) {
                  const auto v = parse_unsigned(e.value);
                  if (!v) return;
                  edit([&](SubtitleParams& p) { set(p, *v); });
                });
}

// The match is exact text, so a current value outside the options leaves no button active.
rx::El segmented_control_row(std::string_view label, const std::vector<SegmentOption>& options,
                             std::string_view current, Setter<std::string> set, SlotEdit edit) {
  std::vector<rx::El> buttons;
  for (const SegmentOption& o : options)
    buttons.push_back(el("button")
                          .cls(o.value == current ? "seg active" : "seg")
                          .on("click", on_click_set<std::string>(set, o.value, edit))
                          .text(o.label));
  return el("div").cls("sub-ctl-row").children(
      label_span(label), el("div").cls("seg-control").children_list(std::move(buttons)));
}

}  // namespace tv
