#pragma once
// A library pane's grid of cards at the pane's zoom. The zoom is the cards'
// least width: the stylesheet's auto-fill grid reads it from the style, and
// the window of cards takes it as the grid's track, so a zoom step lays out
// the columns it gives in the same render.

#include <cstddef>
#include <functional>
#include <string>

#include "reactive/element.h"
#include "reactive/window_list.h"

namespace tv {

struct GridZoom {
  std::string style;  // "--grid-card-min-w: 220px;"
  double track = 0;   // 220
};
GridZoom grid_zoom(double zoom);

// The zoom written with no decimal places, halves to even ("220").
std::string zoom_text(double zoom);
// The card width that text gives the grid, in CSS pixels.
double zoom_px(double zoom);

// A windowed "scene-grid" of `count` cards, item `i` made by `item`.
rx::El zoomed_card_grid(const GridZoom& zoom, std::size_t count, std::function<rx::El(std::size_t)> item,
                        std::size_t initial = rx::WindowProps{}.initial);

}  // namespace tv
