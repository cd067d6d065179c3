#pragma once
// The inline icons of the shared widgets (fixed markup, the only inner HTML
// they set).

#include "reactive/element.h"

#include <string_view>

namespace tv::icons {

// Inline SVG on a 24 by 24 view box, no fill, stroked in the current colour
// with round caps and joins; `shapes` is fixed markup.
rx::SharedText stroked(int size, std::string_view stroke_width, std::string_view shapes);

const rx::SharedText& pencil();
const rx::SharedText& copy();
const rx::SharedText& check();
// An outline bin: lid, body, handle and two slats.
const rx::SharedText& trash();
// 48 px, for the audio cards.
const rx::SharedText& music_note();

}  // namespace tv::icons
