#pragma once
// The editor's "Advanced settings" step: the clip's volume and whether the
// preview skips silences, each saved to params.json at once.

#include <cstdint>
#include <optional>
#include <string_view>

#include "reactive/reactive.h"
#include "ui/editor/editor_state.h"

namespace tv {

// The percent the slider and its label show: volume × 100 rounded,
// saturating at the 32-bit limits; not-a-number shows 0.
std::int32_t volume_percent(double volume);
// An optional sign then digits, within 32 bits.
std::optional<std::int32_t> parse_percent_text(std::string_view text);

rx::El StepSettings(rx::Cx& cx, const EditorState& state);

}  // namespace tv
