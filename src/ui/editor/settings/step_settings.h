#pragma once
// The editor's "Advanced settings" step: the clip's volume and whether the
// preview skips silences, each saved to params.json at once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "clips/clip_params.h"
#include "reactive/reactive.h"

namespace tv {

// The clip's parameters as the editor holds them, and the folder they are
// saved to.
struct ClipParamsTarget {
  std::string video_uuid;
  std::string clip_uuid;
  rx::Signal<ClipParameters> params;

  bool operator==(const ClipParamsTarget&) const = default;
};

// Changes a copy of the parameters, publishes it, then writes params.json
// ("[editor] save_params err: ..." on failure; the new value stays).
template <class F>
void edit_clip_params(const ClipParamsTarget& target, F&& change);
void save_clip_params(const ClipParamsTarget& target, const ClipParameters& params);

// The percent the slider and its label show: volume × 100 rounded,
// saturating at the 32-bit limits; not-a-number shows 0.
std::int32_t volume_percent(double volume);
// An optional sign then digits, within 32 bits.
std::optional<std::int32_t> parse_percent_text(std::string_view text);

rx::El StepSettings(rx::Cx& cx, const ClipParamsTarget& target);

template <class F>
void edit_clip_params(const ClipParamsTarget& target, F&& change) {
  ClipParameters copy = target.params.peek();
  change(copy);
  target.params.set(copy);
  save_clip_params(target, copy);
}

}  // namespace tv
