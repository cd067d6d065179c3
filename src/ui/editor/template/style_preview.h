#pragma once
// Sample subtitle words drawn with a look as inline CSS at a fixed text
// size: the style cards' two-line samples and the style editor's sample.
// Pure functions: no file, no state. Synced strings are checked before they
// are pasted (see clips/css_checks.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clips/subtitle_params.h"
#include "reactive/element.h"

namespace tv {

// Red, green and blue of a background colour: leading '#'s dropped, then
// exactly six hexadecimal digits; anything else is black.
std::array<std::uint8_t, 3> background_rgb(std::string_view colour);

// The inline style of the chip around the words at font size `size_px`.
std::string chip_style(const SubtitleParams& look, float size_px);

// One line: a "sub-style-chip" holding one "sub-style-word" span per word.
// A highlight index past the end highlights nothing.
rx::El styled_words(const SubtitleParams& look, const std::vector<std::string>& words,
                    std::optional<std::size_t> highlight, float size_px);

// The card sample: line 1 (its last word highlighted unless the mode is
// "none") over line 2, which the stylesheet cross-fades on hover.
rx::El style_sample_preview(const SubtitleParams& look, std::string_view line1,
                            const std::vector<std::string>& line2, std::size_t line2_highlight);

}  // namespace tv
