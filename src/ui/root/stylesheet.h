#pragma once
// The page's one style element: the font faces of the interface face, the
// pictures the sheets use, then the sheets in their fixed order. Built once per process and shared, so the
// page diff compares it by identity and an unchanged render sends nothing.

#include <string>
#include <string_view>

#include "reactive/element.h"

namespace tv {

inline constexpr std::string_view kUiFontFamily = "Inter";

// One @font-face rule per weight (400, 500, 700), each ending in a newline,
// with the embedded WOFF2 file in standard Base64.
const std::string& font_face_text();

// One rule on `html` giving each embedded picture as a custom property
// holding a data URL (--sync-pulse: the syncing dot, an animated PNG).
const std::string& picture_properties_text();

// The joined sheets as built.
std::string_view stylesheet_sheets();

}  // namespace tv
