#pragma once
// The style editor's four row builders. Each takes a setter that changes one
// field of a look; every activation of the row runs `edit` with it, which
// puts the change into the current format's slot by the save rule.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clips/subtitle_params.h"
#include "reactive/element.h"

namespace tv {

using SlotChange = std::function<void(SubtitleParams&)>;
using SlotEdit = std::function<void(const SlotChange&)>;

template <class V>
using Setter = std::function<void(SubtitleParams&, V)>;

struct SegmentOption {
  std::string value;
  std::string label;
};

rx::El color_swatch_row(std::string_view label, const std::vector<std::string>& colours,
                        std::string_view current, Setter<std::string> set, SlotEdit edit);
rx::El range_slider_row(std::string_view label, std::string_view shown, std::string_view min,
                        float value, std::string_view max, std::string_view step,
                        Setter<float> set, SlotEdit edit);
rx::El number_slider_row(std::string_view label, std::string_view shown, std::uint32_t value,
                         Setter<std::uint32_t> set, SlotEdit edit);
rx::El segmented_control_row(std::string_view label, const std::vector<SegmentOption>& options,
                             std::string_view current, Setter<std::string> set, SlotEdit edit);

// Input text as numbers: a float as the range input gives it; an unsigned
// decimal integer with an optional leading '+'.
std::optional<float> parse_slider_float(std::string_view text);
std::optional<std::uint32_t> parse_unsigned(std::string_view text);

// Whether two colours are the same ignoring letter case.
bool same_colour(std::string_view a, std::string_view b);

}  // namespace tv
