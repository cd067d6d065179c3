#include "render/helper/pixels.h"

#include <algorithm>
#include <cstring>

namespace tv::render::helper {

void premultiplied_argb_to_rgba(const std::uint8_t* src, int src_width, int src_height,
                                int src_stride, std::uint8_t* dst, int dst_width, int dst_height) {
  const int w = std::min(src_width, dst_width);
  const int h = std::min(src_height, dst_height);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = src + static_cast<std::size_t>(y) * src_stride;
    std::uint8_t* out = dst + static_cast<std::size_t>(y) * dst_width * 4;
    for (int x = 0; x < w; ++x) {
      std::uint32_t px;
      std::memcpy(&px, row + x * 4, 4);
      const std::uint32_t a = px >> 24;
      std::uint32_t r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
      if (a == 0) {
        r = g = b = 0;
      } else if (a < 255) {
        r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
        g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
        b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
      }
      out[x * 4 + 0] = static_cast<std::uint8_t>(r);
      out[x * 4 + 1] = static_cast<std::uint8_t>(g);
      out[x * 4 + 2] = static_cast<std::uint8_t>(b);
      out[x * 4 + 3] = static_cast<std::uint8_t>(a);
    }
  }
}

}  // namespace tv::render::helper
