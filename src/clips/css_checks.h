#pragma once
// Strings from params.json, subtitle-styles.json and watermarks.json arrive
// from other machines through sync and are pasted into inline CSS by the
// style samples and the overlay rows. A value that is not of the plain shape
// its field allows is never pasted: the look falls back to a known value.

#include <initializer_list>
#include <string>
#include <string_view>

#include "clips/subtitle_params.h"

namespace tv {

// '#' with 3, 6 or 8 hexadecimal digits, or a plain colour name (letters).
bool is_css_colour(std::string_view value);
// Letters, digits, spaces, commas, hyphens and quotes, each quote closed by
// its own kind; not blank. An open quote would swallow the declarations
// after it.
bool is_css_font_family(std::string_view value);
bool is_one_of(std::string_view value, std::initializer_list<std::string_view> options);

// The look with every string field the samples paste checked; a failing
// field takes the value of the preset the look came from.
SubtitleParams drawable_look(const SubtitleParams& look);

// A text overlay's colour, "#ffffff" when it fails the check.
std::string drawable_overlay_colour(std::string_view colour);
// A watermark's font, "Helvetica Neue" when it fails the check.
std::string drawable_watermark_font(std::string_view family);

}  // namespace tv
