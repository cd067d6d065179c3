/*
 * Turns premultiplied ARGB pixels into straight-alpha RGBA by table lookup instead of a division
 * per channel. The conversion fetches the shared table once, clips to the smaller width and
 * height, then sends each pixel down one of three paths by its alpha, so fully clear and fully
 * opaque pixels need no lookup.
 */
#include "render/helper/pixels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace tv::render::helper {

namespace {

static_assert(std::endian::native == std::endian::little,
              "the RGBA words below are assembled for a little-endian machine");

// kUnpremultiply[a][c] = min(255, round(c × 255 / a)): one load per channel
// instead of a division. 64 KiB, built once.
using Table = std::array<std::array<std::uint8_t, 256>, 256>;

const Table& unpremultiply_table() {
  static const Table table = [] {
    Table t{};
    // Alpha starts at 1 because it is the divisor; row 0 stays zeroed. Adding a / 2 rounds to
    // nearest: a = 128 with c = 64 gives (16320 + 64) / 128 = 128.
    for (std::uint32_t a = 1; a < 256; ++a)
      for (std::uint32_t c = 0; c < 256; ++c)
        t[a][c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
    return t;
  }();
  return table;
}

}  // namespace

void premultiplied_argb_to_rgba(const std::uint8_t* src, int src_width, int src_height,
                                int src_stride, std::uint8_t* dst, int dst_width, int dst_height) {
  const Table& table = unpremultiply_table();
  const int w = std::min(src_width, dst_width);
  const int h = std::min(src_height, dst_height);
  for (int y = 0; y < h; ++y) {
    // Widening y before the multiplication keeps large offsets out of int arithmetic.
    const std::uint8_t* row = src + static_cast<std::size_t>(y) * src_stride;
    std::uint8_t* out = dst + static_cast<std::size_t>(y) * dst_width * 4;
    for (int x = 0; x < w; ++x) {
      std::uint32_t px;
      std::memcpy(&px, row + x * 4, 4);
      const std::uint32_t a = px >> 24;
      std::uint32_t rgba;
      if (a == 0) {
        // Most of an overlay frame: nothing drawn.
        rgba = 0;
      } else if (a == 255) {
        // Opaque pixels only trade red and blue: 0xff112233 becomes 0xff332211.
        rgba = ((px >> 16) & 0xff) | (px & 0xff00) | ((px & 0xff) << 16) | 0xff000000u;
      } else {
        const auto& row_a = table[a];
        rgba = row_a[(px >> 16) & 0xff] | (std::uint32_t{row_a[(px >> 8) & 0xff]} << 8) |
               (std::uint32_t{row_a[px & 0xff]} << 16) | (a << 24);
      }
      // Bytes R, G, B, A in memory on this little-endian machine.
      std::memcpy(out + x * 4, &rgba, 4);
    }
  }
}

}  // namespace tv::render::helper
