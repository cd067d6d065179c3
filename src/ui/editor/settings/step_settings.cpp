/*
 * Builds the volume slider and the skip-silences checkbox from the clip's parameters and saves a
 * change as soon as its event arrives. The parameters hold volume as a factor while the slider
 * works in whole percent, so one helper converts for display and another parses the slider's text
 * on the way back. Reading the parameters during the render ties the step to them.
 */
#include "ui/editor/settings/step_settings.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "render/segments.h"

namespace tv {

using rx::el;

std::int32_t volume_percent(double volume) {
  const double v = std::round(volume * 100);
  // Not-a-number fails both limit comparisons below and would reach the cast, where the conversion
  // is undefined.
  if (std::isnan(v)) return 0;
  // The limits are tested on the double because casting a value outside the 32-bit range is
  // undefined.
  if (v >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

std::optional<std::int32_t> parse_percent_text(std::string_view text) {
  bool negative = false;
  if (text.starts_with('+') || text.starts_with('-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Ten digits are enough for 2147483647 and keep the 64-bit sum below from overflowing. Leading
  // zeros count towards the ten.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  // Checked after the sign is applied, so "-2147483648" passes while "2147483648" is refused.
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(v);
}

namespace {

std::string skip_silences_help() {
  return fmt::format(
      "Skip silences cuts every pause of {} ms or more between shown subtitle words, keeping {} ms "
      "of it on either side; hidden words count as silence. The preview plays the clip as cut "
      "and the export holds the same cut.",
      render::kBridgeGapMs, render::kPadMs);
}

}  // namespace

rx::El StepSettings(rx::Cx&, const EditorState& state) {
  const ClipParameters& params = state.params.read();
  const std::string percent = std::to_string(volume_percent(params.volume));
  auto on_volume = [state](rx::Event& e) {
    const auto v = parse_percent_text(e.value);
    if (!v) return;
    // "150" is stored as 1.5, which volume_percent turns back into 150. Text that doesn't parse
    // leaves the volume as it was.
    save_params(state, [&](ClipParameters& p) { p.volume = static_cast<double>(*v) / 100.0; });
  };
  auto on_skip = [state](rx::Event& e) {
    const bool on = e.value == "true";
    save_params(state, [&](ClipParameters& p) { p.skip_silences = on; });
  };
  return el("div").cls("editor-step").children(
      el("h3").text("Advanced settings"),
      el("div").cls("field").children(
          el("label").text(fmt::format("Volume: {}%", percent)),
          el("input").attr("type", "range").attr("min", "0").attr("max", "400").attr("step", "5")
              .value(percent).on("input", on_volume)),
      el("div").cls("field").children(
          el("label").cls("checkbox").children(
              el("input").attr("type", "checkbox").checked(params.skip_silences)
                  .on("change", on_skip),
              rx::text(" Skip silences"))),
      el("p").cls("muted").text(skip_silences_help()));
}

}  // namespace tv
