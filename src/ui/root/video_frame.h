#pragma once
// The frame the four pages of an open video share: the player slot on the
// left (Transcript and Metadata), the pane in the side area, and the narrow
// navigation column on the right that switches between the four panes. An
// open clip replaces the whole main area with the clip editor (the sidebar
// stays); main_area() in layout.cpp places these parts.

#include <array>
#include <string_view>

#include "reactive/element.h"
#include "ui/root/app_view.h"
#include "ui/root/root_cells.h"

namespace tv {

struct ThreeColNavItem {
  std::string_view label;
  AppView view;
  std::string_view shapes;  // fixed SVG markup inside a 22 x 22 stroked icon
};

// The navigation's rows, in display order.
extern const std::array<ThreeColNavItem, 4> THREE_COL_NAV_ITEMS;

// The navigation column: one button per row, the current view's marked
// active; a click switches the pane and nothing else. It shows whether or
// not a video is open.
rx::El three_col_nav(const RootCells& cells);

}  // namespace tv
