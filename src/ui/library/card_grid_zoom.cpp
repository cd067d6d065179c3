/*
 * Turns a zoom number into a CSS width and a numeric track, both through zoom_px, so the
 * stylesheet and the card window work with the same width.
 */
#include "ui/library/card_grid_zoom.h"

#include <cmath>
#include <optional>
#include <utility>

#include <fmt/format.h>

namespace tv {

using rx::el;

// NaN and infinity become 220. In the default rounding mode 180.5 gives 180 and 181.5 gives 182.
double zoom_px(double zoom) { return std::isfinite(zoom) ? std::nearbyint(zoom) : 220; }

std::string zoom_text(double zoom) { return fmt::format("{:.0f}", zoom_px(zoom)); }

GridZoom grid_zoom(double zoom) { return {"--grid-card-min-w: " + zoom_text(zoom) + "px;", zoom_px(zoom)}; }

rx::El zoomed_card_grid(const GridZoom& zoom, std::size_t count, std::function<rx::El(std::size_t)> item,
                        std::size_t initial) {
  rx::WindowProps window{el("div").cls("scene-grid").style(zoom.style), count, std::move(item), std::nullopt,
                         initial};
  window.track = zoom.track;
  return rx::window_list(std::move(window));
}

}  // namespace tv
