#pragma once
// The fixed icons of the style cards and the style editor (inner HTML).

#include "reactive/element.h"

namespace tv::style_icons {

const rx::SharedText& reset_arrow();  // 14 px, counter-clockwise
const rx::SharedText& pencil();       // 16 px
const rx::SharedText& trash();        // 16 px
const rx::SharedText& back_chevron(); // 14 px

}  // namespace tv::style_icons
