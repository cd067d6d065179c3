#pragma once
// The inline icons of the shared widgets (fixed markup, the only inner HTML
// they set).

#include "reactive/element.h"

namespace tv::icons {

const rx::SharedText& pencil();
const rx::SharedText& copy();
const rx::SharedText& check();

}  // namespace tv::icons
