#pragma once
// The part of a premultiplied ARGB image that painting it with OVER can
// change: every pixel outside it is all zero.

#include <cstdint>

namespace tv::player {

struct PixelBounds {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  bool operator==(const PixelBounds&) const = default;
};

// The smallest rectangle holding every pixel that is not all zero, widened to
// whole multiples of `align` (the surface's scale, so that the rectangle is
// whole in the units it is painted in) and kept inside the image. A pixel
// with zero alpha but some colour counts: OVER adds that colour.
PixelBounds drawn_bounds(const std::uint8_t* data, int stride, int width, int height, int align = 1);

}  // namespace tv::player
