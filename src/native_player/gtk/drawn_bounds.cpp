/*
 * Trims clear rows from the top and bottom of the image, narrows the sides over the rows left
 * between, then rounds the box outward to the alignment.
 */
#include "native_player/gtk/drawn_bounds.h"

#include <algorithm>
#include <cstring>

namespace tv::player {

namespace {

// Pixel `x` of a row is not all zero.
bool lit(const std::uint8_t* row, int x) {
  std::uint32_t px;
  std::memcpy(&px, row + 4 * x, 4);
  return px != 0;
}

bool row_is_clear(const std::uint8_t* row, int width) {
  for (int x = 0; x < width; ++x)
    if (lit(row, x)) return false;
  return true;
}

}  // namespace

PixelBounds drawn_bounds(const std::uint8_t* data, int stride, int width, int height, int align) {
  if (!data || width <= 0 || height <= 0) return {};
  int top = 0;
  while (top < height && row_is_clear(data + static_cast<std::ptrdiff_t>(top) * stride, width)) ++top;
  if (top == height) return {};
  // Row `top` is known to be lit, so the upward scan stops there at the latest and needs no bounds
  // check.
  int bottom = height;
  while (row_is_clear(data + static_cast<std::ptrdiff_t>(bottom - 1) * stride, width)) --bottom;
  int left = width, right = 0;
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    // Only columns still outside the box are read, so a row can widen it but never shrink it.
    for (int x = 0; x < left; ++x)
      if (lit(row, x)) {
        left = x;
        break;
      }
    for (int x = width - 1; x >= right; --x)
      if (lit(row, x)) {
        right = x + 1;
        break;
      }
  }
  align = std::max(1, align);
  left -= left % align;
  top -= top % align;
  // With align 2, right 7 becomes 8, but stays 7 in an image 7 wide.
  right = std::min(width, (right + align - 1) / align * align);
  bottom = std::min(height, (bottom + align - 1) / align * align);
  return {left, top, right - left, bottom - top};
}

}  // namespace tv::player
