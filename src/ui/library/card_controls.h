#pragma once
// The selection box and favourite star the library's video and image cards
// carry. Their clicks stop at the control, so the card's own click (open or
// select) does not run as well.

#include <functional>
#include <string>

#include "reactive/element.h"

namespace tv {

// `on_click` gets whether Shift was held, for range selection.
rx::El card_checkbox(bool selected, std::function<void(bool shift)> on_click);

// The star, filled when `favorite`, titled `title`.
rx::El card_star(bool favorite, std::string title, std::function<void()> on_click);

}  // namespace tv
